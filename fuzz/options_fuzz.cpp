// SPDX-License-Identifier: MIT
// Fuzzes the command-line parser with any argument vector: the input's bytes
// split at each zero byte into at most 64 arguments after "clouds". Whatever
// the arguments, the parser must return (never exit, print or throw) one of
// three outcomes: a run whose settings are each within their range and agree
// with one another, a text for stdout with exit code 0 (help, version), or a
// message for stderr with the bad-option exit code; and the same arguments
// must give the same outcome again.
#include <cstdint>
#include <string>
#include <vector>

#include "app/run/options.hpp"
#include "fuzz/fuzz_support.hpp"
#include "platform/win32_types.hpp"

namespace {

bool same(const app::PARSEDOPTIONS& a, const app::PARSEDOPTIONS& b) {
  const app::RUNOPTIONS &x = a.OPTIONS, &y = b.OPTIONS;
  return a.EXITCODE == b.EXITCODE && a.OUT == b.OUT && a.ERR == b.ERR && x.ANSWER == y.ANSWER &&
         x.FRAMES == y.FRAMES && x.SEED == y.SEED && x.VERBOSE == y.VERBOSE && x.LOOK == y.LOOK &&
         x.EXPORTDIR == y.EXPORTDIR && x.SCREENSHOT == y.SCREENSHOT && x.HEADLESS == y.HEADLESS &&
         x.SIZEW == y.SIZEW && x.SIZEH == y.SIZEH && x.FPS == y.FPS && x.BENCHMARK == y.BENCHMARK;
}

void check_run(const app::RUNOPTIONS& o) {
  FUZZ_CHECK(o.ANSWER == 0 || o.ANSWER == platform::IDYES || o.ANSWER == platform::IDNO);
  FUZZ_CHECK(o.FRAMES >= 0 && o.FRAMES <= 2147483647);
  FUZZ_CHECK(o.LOOK.SIZE >= 2 && o.LOOK.SIZE <= 8192);
  FUZZ_CHECK((o.SIZEW == 0 && o.SIZEH == 0) ||
             (o.SIZEW >= 64 && o.SIZEW <= 8192 && o.SIZEH >= 64 && o.SIZEH <= 8192));
  FUZZ_CHECK(o.BENCHMARK >= 0 && o.BENCHMARK <= 2147483647);
  if (o.BENCHMARK > 0) FUZZ_CHECK(o.HEADLESS && o.FRAMES == o.BENCHMARK);
  if (o.HEADLESS) FUZZ_CHECK(o.ANSWER == platform::IDNO);
  // Exporting the clouds makes no window: no setting of a run goes with it.
  if (!o.EXPORTDIR.empty())
    FUZZ_CHECK(o.ANSWER == 0 && o.FRAMES == 0 && o.SCREENSHOT.empty() && !o.HEADLESS && o.SIZEW == 0 && !o.FPS &&
               o.BENCHMARK == 0);
  // The clouds drawn are textures of a power-of-two side.
  if (o.EXPORTDIR.empty()) FUZZ_CHECK((o.LOOK.SIZE & (o.LOOK.SIZE - 1)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args{"clouds"};
  std::string current;
  for (std::size_t i = 0; i < size && args.size() <= 64; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (size > 0 && args.size() <= 64) args.push_back(current);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());

  const app::PARSEDOPTIONS parsed = app::PARSEOPTIONS(argc, argv.data());
  switch (parsed.EXITCODE) {
    case -1:
      FUZZ_CHECK(parsed.OUT.empty() && parsed.ERR.empty());
      check_run(parsed.OPTIONS);
      break;
    case 0: FUZZ_CHECK(!parsed.OUT.empty() && parsed.ERR.empty()); break;
    case app::BAD_OPTION_EXIT_CODE:
      FUZZ_CHECK(parsed.OUT.empty());
      FUZZ_CHECK(parsed.ERR.starts_with("clouds: ") && parsed.ERR.ends_with("Try 'clouds --help'.\n"));
      break;
    default: FUZZ_CHECK(!"an exit code of its own");
  }
  FUZZ_CHECK(same(parsed, app::PARSEOPTIONS(argc, argv.data())));
  return 0;
}
