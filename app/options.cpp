// The demo's command line (see options.hpp), parsed with CLI11. Numbers are
// read as plain decimal text by our own check, so "010" is ten and "0x10" is
// an error, whatever CLI11 would make of them.
#include "app/options.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/win32_types.hpp"

#ifndef CLOUDS_VERSION
#define CLOUDS_VERSION "unknown"
#endif

namespace app {

namespace {

// A whole decimal number from LO to HI, digits only (no sign, no spaces).
std::optional<std::int64_t> decimal(std::string_view text, std::int64_t lo, std::int64_t hi) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  for (char c : text)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc{} || end != text.data() + text.size() || n < lo || n > hi) return std::nullopt;
  return n;
}

CLI::Validator number_from(std::int64_t lo, std::int64_t hi) {
  const std::string range = std::to_string(lo) + " to " + std::to_string(hi);
  return CLI::Validator(
      [lo, hi, range](std::string& text) -> std::string {
        if (decimal(text, lo, hi)) return {};
        return "needs a whole number from " + range + ", not '" + text + "'";
      },
      "");
}

constexpr std::int32_t MIN_SIDE = 64;
constexpr std::int32_t MAX_SIDE = 8192;

// "WxH" with both sides from MIN_SIDE to MAX_SIDE (the screen's own limit is
// checked when the window is made).
std::optional<std::pair<std::int32_t, std::int32_t>> window_size(std::string_view text) {
  const std::size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = decimal(text.substr(0, x), MIN_SIDE, MAX_SIDE);
  const auto h = decimal(text.substr(x + 1), MIN_SIDE, MAX_SIDE);
  if (!w || !h) return std::nullopt;
  return std::pair{static_cast<std::int32_t>(*w), static_cast<std::int32_t>(*h)};
}

const CLI::Validator SIZE_CHECK(
    [](std::string& text) -> std::string {
      if (window_size(text)) return {};
      return "needs WIDTHxHEIGHT, each from 64 to 8192 (for example 1024x768), not '" + text + "'";
    },
    "");

const CLI::Validator NOT_EMPTY(
    [](std::string& text) -> std::string { return text.empty() ? "needs a path, not an empty text" : ""; },
    "");

// Screenshots are written as PNG only, so a name must say so.
const CLI::Validator PNG_NAME(
    [](std::string& text) -> std::string {
      if (text.empty()) return "needs a path, not an empty text";
      std::string end = text.size() >= 4 ? text.substr(text.size() - 4) : text;
      for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (end == ".png" && text.size() > 4 && text[text.size() - 5] != '/') return {};
      return "needs a file name ending in .png (screenshots are written as PNG only), not '" + text + "'";
    },
    "");

// How many single-character edits turn A into B.
std::size_t edits(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The option a user most likely meant by NAME, or "".
std::string meant(const CLI::App& cli, const std::string& name) {
  std::string best;
  std::size_t fewest = 3;  // more edits than two are a different word
  for (const CLI::Option* opt : cli.get_options()) {
    for (const std::string& known : opt->get_lnames()) {
      const std::string full = "--" + known;
      const std::size_t n = full.rfind(name, 0) == 0 ? 1 : edits(name, full);
      if (n < fewest) {
        fewest = n;
        best = full;
      }
    }
  }
  return best;
}

// CLI11's own words for a bad command line, said as plainly as the other
// messages, naming what is wrong and, for a misspelt option, the one meant.
std::string plain_error(const CLI::App& cli, const CLI::Error& e) {
  const std::string text = e.what();
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
    const std::vector<std::string> extras = cli.remaining();
    if (extras.empty()) return text;
    const std::string& first = extras.front();
    if (first.rfind("-", 0) != 0)
      return "'" + first + "' is not an option (each option starts with --, see clouds --help)";
    const std::string name = first.substr(0, first.find('='));
    const std::string other = meant(cli, name);
    return "unknown option '" + name + "'" + (other.empty() ? "" : "; did you mean " + other + "?");
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
    const std::string name = text.substr(0, text.find(':'));
    if (text.find("At Most") != std::string::npos) return name + " is given more than once; give it once";
    if (text.find(" missing") != std::string::npos) return name + " needs a value after it";
  }
  if (dynamic_cast<const CLI::ExcludesError*>(&e)) {
    const std::size_t at = text.find(" excludes ");
    if (at != std::string::npos)
      return text.substr(0, at) + " and " + text.substr(at + 10) + " cannot be given together";
  }
  if (dynamic_cast<const CLI::RequiresError*>(&e)) {
    const std::size_t at = text.find(" requires ");
    if (at != std::string::npos) return text.substr(0, at) + " is given only with " + text.substr(at + 10);
  }
  return text;
}

// "--name=" with nothing after the "=": CLI11 would take the next argument
// as its value ("--export-clouds= --seed 1" exported into a folder named
// "--seed"), so it is refused first. "" or the message.
std::string empty_value(const CLI::App& cli, const std::vector<std::string>& in_order) {
  for (const std::string& arg : in_order) {
    if (arg == "--") break;
    if (arg.size() < 4 || arg.rfind("--", 0) != 0 || arg.back() != '=') continue;
    const std::string name = arg.substr(0, arg.size() - 1);
    for (const CLI::Option* opt : cli.get_options())
      if (opt->check_lname(name.substr(2)))
        return name + "= has nothing after the '=': give its value there (" + name + "=" +
               opt->get_type_name() + ") or after a space";
  }
  return {};
}

// CLI11's help with our own first line and the keys after the options.
class HelpFormat : public CLI::Formatter {
 public:
  std::string make_usage(const CLI::App*, std::string) const override {
    return "usage: clouds [OPTIONS]\n"
           "With no option the program asks at start whether to run full screen.\n";
  }
  // Only the value's name: which options go together is the errors' business.
  std::string make_option_opts(const CLI::Option* opt) const override {
    return opt->get_type_name().empty() ? std::string() : " " + opt->get_type_name();
  }
};

constexpr const char* HELP_FOOTER =
    "Keys: A cloud blending kind, S cloud texture, Z/X slab thickness, R new clouds, F1 control panel,\n"
    "P save the frame and the clouds, Escape quits.\n"
    "Mouse: drag with the left button to turn the view, with the right to move nearer or farther.\n"
    "Exit codes: 0 done, 1 no window or an output file could not be written, 2 bad option,\n"
    "3 run-time error, 128+N an export interrupted by signal N.";

}  // namespace

std::string VERSIONTEXT() { return std::string("clouds ") + CLOUDS_VERSION; }

PARSEDOPTIONS PARSEOPTIONS(int ARGC, const char* const* ARGV) {
  PARSEDOPTIONS parsed;
  RUNOPTIONS& o = parsed.OPTIONS;

  CLI::App cli;
  cli.name("clouds");
  cli.formatter(std::make_shared<HelpFormat>());
  cli.get_formatter()->column_width(26);
  cli.footer(HELP_FOOTER);
  cli.set_help_flag("-h,--help", "show this text and end");
  cli.set_version_flag("--version", VERSIONTEXT(), "show the program's name and version and end");

  bool windowed = false, fullscreen = false;
  std::string frames, seed, cloud_size, size, benchmark;
  auto* o_windowed = cli.add_flag("--windowed", windowed, "answer No without asking: an 800 x 600 window");
  auto* o_fullscreen =
      cli.add_flag("--fullscreen", fullscreen, "answer Yes without asking: a window as large as the screen");
  auto* o_frames = cli.add_option("--frames", frames, "end after N frames, as if Escape had been pressed")
                       ->type_name("N")
                       ->check(number_from(1, 2147483647));
  cli.add_option("--seed", seed, "make the start-up clouds from seed N instead of the clock")
                     ->type_name("N")
                     ->check(number_from(0, 4294967295LL));
  cli.add_flag("--verbose", o.VERBOSE, "print the seed and the start-up times on stderr, and SDL's warnings");
  cli.add_flag("--seamless", o.SEAMLESS, "make clouds that tile with no seam");
  auto* o_export = cli.add_option("--export-clouds", o.EXPORTDIR,
                                  "write the three clouds as DIR/cloud-0.png .. cloud-2.png and end, "
                                  "with no window")
                       ->type_name("DIR")
                       ->check(NOT_EMPTY);
  auto* o_cloud_size = cli.add_option("--cloud-size", cloud_size, "side of the exported clouds (256)")
                           ->type_name("N")
                           ->check(number_from(2, 8192));
  auto* o_screenshot =
      cli.add_option("--screenshot", o.SCREENSHOT, "when the run ends, write its last frame to FILE.png")
          ->type_name("FILE.png")
          ->check(PNG_NAME);
  auto* o_headless =
      cli.add_flag("--headless", o.HEADLESS, "draw with no display (answers No; ends on --frames or a signal)");
  auto* o_size = cli.add_option("--size", size, "drawable size of the window instead of 800x600")
                     ->type_name("WxH")
                     ->check(SIZE_CHECK);
  auto* o_fps = cli.add_flag("--fps", o.FPS, "show the frame rate in the title and print 'fps N' every 5 s");
  auto* o_benchmark =
      cli.add_option("--benchmark", benchmark, "draw N frames headless as fast as they go, then print figures")
          ->type_name("N")
          ->check(number_from(1, 2147483647));

  auto* o_panel = cli.add_flag("--panel", o.PANEL, "start with the control panel shown (F1 shows and hides it)");
  auto* o_save_dir =
      cli.add_option("--save-dir", o.SAVEDIR, "where key P saves the frame and the clouds (the current folder)")
          ->type_name("DIR")
          ->check(NOT_EMPTY);

  o_windowed->excludes(o_fullscreen);
  o_headless->excludes(o_fullscreen);
  o_size->excludes(o_fullscreen);
  o_benchmark->excludes(o_fullscreen)->excludes(o_frames);
  o_cloud_size->needs(o_export);
  for (CLI::Option* run_only :
       {o_windowed, o_fullscreen, o_frames, o_screenshot, o_headless, o_size, o_fps, o_benchmark, o_panel,
        o_save_dir})
    o_export->excludes(run_only);

  // CLI11 takes the arguments last first; any ARGC or ARGV is taken, so
  // that nothing a caller hands in can make the parser itself fail.
  std::vector<std::string> args;
  for (int i = ARGC - 1; i >= 1 && ARGV; --i) args.emplace_back(ARGV[i] ? ARGV[i] : "");
  if (std::string why = empty_value(cli, {args.rbegin(), args.rend()}); !why.empty()) {
    parsed.ERR = "clouds: " + why + "\nTry 'clouds --help'.\n";
    parsed.EXITCODE = BAD_OPTION_EXIT_CODE;
    return parsed;
  }
  try {
    cli.parse(args);
  } catch (const CLI::CallForHelp&) {
    parsed.OUT = cli.help();
    parsed.EXITCODE = 0;
    return parsed;
  } catch (const CLI::CallForVersion&) {
    parsed.OUT = VERSIONTEXT() + "\n";
    parsed.EXITCODE = 0;
    return parsed;
  } catch (const CLI::Error& e) {
    parsed.ERR = "clouds: " + plain_error(cli, e) + "\nTry 'clouds --help'.\n";
    parsed.EXITCODE = BAD_OPTION_EXIT_CODE;
    return parsed;
  }

  if (windowed) o.ANSWER = platform::IDNO;
  if (fullscreen) o.ANSWER = platform::IDYES;
  if (!frames.empty()) o.FRAMES = *decimal(frames, 1, 2147483647);
  if (!seed.empty()) o.SEED = static_cast<std::uint32_t>(*decimal(seed, 0, 4294967295LL));
  if (!cloud_size.empty()) o.CLOUDSIZE = static_cast<std::int32_t>(*decimal(cloud_size, 2, 8192));
  if (!size.empty()) std::tie(o.SIZEW, o.SIZEH) = *window_size(size);
  if (!benchmark.empty()) {
    o.BENCHMARK = *decimal(benchmark, 1, 2147483647);
    o.HEADLESS = true;
    o.FRAMES = o.BENCHMARK;
  }
  if (o.HEADLESS) o.ANSWER = platform::IDNO;
  return parsed;
}

}  // namespace app
