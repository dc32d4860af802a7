// The process entry of the clouds demo: reads the command line (options for
// scripted runs; none means the usual question at start) and runs the demo.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/entry.hpp"
#include "platform/win32_types.hpp"

namespace {

constexpr int BAD_OPTION_EXIT_CODE = 2;

void usage(std::FILE* out) {
  std::fputs(
      "usage: clouds [--windowed | --fullscreen] [--frames N] [--help]\n"
      "  (no option)    ask at start whether to run full screen\n"
      "  --windowed     answer No: an 800 x 600 window\n"
      "  --fullscreen   answer Yes: a borderless window as large as the screen\n"
      "  --frames N     end after N frames, as if Escape had been pressed (N >= 1)\n"
      "  --help         show this text\n"
      "Keys: A cloud blending kind, S cloud texture, Z/X slab thickness, Escape quits.\n"
      "Mouse: drag with the left button to turn the view, with the right to move nearer or farther.\n",
      out);
}

int bad_option(const char* what, std::string_view arg) {
  std::fprintf(stderr, "clouds: %s: '%.*s'\n", what, static_cast<int>(arg.size()), arg.data());
  std::fputs("Try 'clouds --help'.\n", stderr);
  return BAD_OPTION_EXIT_CODE;
}

}  // namespace

int main(int argc, char** argv) {
  app::RUNOPTIONS options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      usage(stdout);
      return 0;
    }
    if (arg == "--windowed" || arg == "--fullscreen") {
      const std::int32_t answer = arg == "--windowed" ? platform::IDNO : platform::IDYES;
      if (options.ANSWER && options.ANSWER != answer)
        return bad_option("--windowed and --fullscreen exclude each other", arg);
      options.ANSWER = answer;
      continue;
    }
    if (arg == "--frames" || arg.starts_with("--frames=")) {
      std::string_view number;
      if (arg == "--frames") {
        if (i + 1 >= argc) return bad_option("missing number after", arg);
        number = argv[++i];
      } else {
        number = arg.substr(std::strlen("--frames="));
      }
      std::int64_t n = 0;
      const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
      if (error != std::errc{} || end != number.data() + number.size() || n < 1 || n > 2147483647)
        return bad_option("--frames needs a whole number from 1 to 2147483647, not", number);
      options.FRAMES = n;
      continue;
    }
    return bad_option("unknown option", arg);
  }
  return app::RUN(options);
}
