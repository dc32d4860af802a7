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

bool same(const app::ParsedOptions& a, const app::ParsedOptions& b) {
  const app::RunOptions &x = a.options, &y = b.options;
  return a.exit_code == b.exit_code && a.out == b.out && a.err == b.err && x.answer == y.answer &&
         x.frames == y.frames && x.seed == y.seed && x.verbose == y.verbose && x.look == y.look &&
         x.export_dir == y.export_dir && x.screenshot == y.screenshot && x.headless == y.headless &&
         x.size_w == y.size_w && x.size_h == y.size_h && x.fps == y.fps && x.benchmark == y.benchmark;
}

void check_run(const app::RunOptions& o) {
  FUZZ_CHECK(o.answer == 0 || o.answer == platform::IDYES || o.answer == platform::IDNO);
  FUZZ_CHECK(o.frames >= 0 && o.frames <= 2147483647);
  FUZZ_CHECK(o.look.size >= 2 && o.look.size <= 8192);
  FUZZ_CHECK((o.size_w == 0 && o.size_h == 0) ||
             (o.size_w >= 64 && o.size_w <= 8192 && o.size_h >= 64 && o.size_h <= 8192));
  FUZZ_CHECK(o.benchmark >= 0 && o.benchmark <= 2147483647);
  if (o.benchmark > 0) FUZZ_CHECK(o.headless && o.frames == o.benchmark);
  if (o.headless) FUZZ_CHECK(o.answer == platform::IDNO);
  // Exporting the clouds makes no window: no setting of a run goes with it.
  if (!o.export_dir.empty())
    FUZZ_CHECK(o.answer == 0 && o.frames == 0 && o.screenshot.empty() && !o.headless && o.size_w == 0 && !o.fps &&
               o.benchmark == 0);
  // The clouds drawn are textures of a power-of-two side.
  if (o.export_dir.empty()) FUZZ_CHECK((o.look.size & (o.look.size - 1)) == 0);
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

  const app::ParsedOptions parsed = app::parse_options(argc, argv.data());
  switch (parsed.exit_code) {
    case -1:
      FUZZ_CHECK(parsed.out.empty() && parsed.err.empty());
      check_run(parsed.options);
      break;
    case 0: FUZZ_CHECK(!parsed.out.empty() && parsed.err.empty()); break;
    case app::BAD_OPTION_EXIT_CODE:
      FUZZ_CHECK(parsed.out.empty());
      FUZZ_CHECK(parsed.err.starts_with("clouds: ") && parsed.err.ends_with("Try 'clouds --help'.\n"));
      break;
    default: FUZZ_CHECK(!"an exit code of its own");
  }
  FUZZ_CHECK(same(parsed, app::parse_options(argc, argv.data())));
  return 0;
}
