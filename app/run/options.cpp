// The demo's command line (see options.hpp), parsed with CLI11. Numbers are
// read as plain decimal text by our own check, so "010" is ten and "0x10" is
// an error, whatever CLI11 would make of them.
#include "app/run/options.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/output/recorder.hpp"
#include "app/demo/recipe.hpp"
#include "platform/win32_types.hpp"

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

// A decimal number from LO to HI ("2.5", "-0.0025", "1e-3"; no hex, no
// infinity), read as the float it names.
std::optional<float> real(std::string_view text, float lo, float hi) {
  if (text.empty() || text.size() > 40 || text.front() == '+') return std::nullopt;
  float x = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), x, std::chars_format::general);
  if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(x) || x < lo || x > hi)
    return std::nullopt;
  return x;
}

CLI::Validator real_from(float lo, float hi, std::string what) {
  return CLI::Validator(
      [lo, hi, what](std::string& text) -> std::string {
        if (real(text, lo, hi)) return {};
        return "needs " + what + ", not '" + text + "'";
      },
      "");
}

// Two numbers "X,Y", each LO to HI.
std::optional<std::pair<float, float>> real_pair(std::string_view text, float lo, float hi) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto x = real(text.substr(0, comma), lo, hi), y = real(text.substr(comma + 1), lo, hi);
  if (!x || !y) return std::nullopt;
  return std::pair{*x, *y};
}

// Three seeds "A,B,C".
std::optional<std::array<std::uint32_t, 3>> seed_triple(std::string_view text) {
  std::array<std::uint32_t, 3> seeds{};
  for (int i = 0; i < 3; ++i) {
    const std::size_t comma = i < 2 ? text.find(',') : text.size();
    if (comma == std::string_view::npos) return std::nullopt;
    const auto n = decimal(text.substr(0, comma), 0, 4294967295LL);
    if (!n) return std::nullopt;
    seeds[i] = static_cast<std::uint32_t>(*n);
    text.remove_prefix(i < 2 ? comma + 1 : comma);
  }
  return seeds;
}

// "RRGGBB" in hex.
std::optional<std::array<std::int32_t, 3>> hex_colour(std::string_view text) {
  if (text.size() != 6) return std::nullopt;
  std::array<std::int32_t, 3> rgb{};
  for (int i = 0; i < 3; ++i) {
    int v = 0;
    for (char c : text.substr(2 * i, 2)) {
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return std::nullopt;
      v = v * 16 + d;
    }
    rgb[i] = v;
  }
  return rgb;
}

template <class Parse>
CLI::Validator checked_by(Parse parse, std::string what) {
  return CLI::Validator(
      [parse, what](std::string& text) -> std::string {
        if (parse(text)) return {};
        return "needs " + what + ", not '" + text + "'";
      },
      "");
}

// The view's angles and depth: any value the mouse can reach in a long run.
constexpr float VIEW_LIMIT = 1e9f;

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

// --export-format's list: names of EXPORTFORMATNAMES, each once.
std::optional<std::vector<std::string>> format_list(std::string_view text) {
  std::vector<std::string> names;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string name(text.substr(from, comma - from));
    bool known = false;
    for (const char* each : EXPORTFORMATNAMES) known = known || name == each;
    if (!known || std::find(names.begin(), names.end(), name) != names.end()) return std::nullopt;
    names.push_back(name);
    from = comma + 1;
  }
  return names;
}

std::string format_names() {
  std::string text = "one or more of";
  const char* sep = " ";
  for (const char* each : EXPORTFORMATNAMES) {
    text += sep + std::string(each);
    sep = ", ";
  }
  return text + ", each once, separated by commas";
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
    "Cover curve: density = 255 (1 - K^v) where v = h + 1 - 256 (1 - C) > 0 for height h, else clear.\n"
    "Mouse: drag with the left button to turn the view, with the right to move nearer or farther.\n"
    "Exit codes: 0 done, 1 no window or an output file could not be written, 2 bad option,\n"
    "3 run-time error, 128+N an export interrupted by signal N.";

}  // namespace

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
  std::string frames, seed, cloud_size, size, benchmark, quality, record_fps, view;
  std::string roughness, coverage, sharpness, colour, png_level, cloud_seeds, blend, texture, thickness, angles,
      depth, clock, recipe_file;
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
  cli.add_flag("--seamless", o.LOOK.SEAMLESS, "make clouds that tile with no seam");
  auto* o_export = cli.add_option("--export-clouds", o.EXPORTDIR,
                                  "write the three clouds as DIR/cloud-0.png .. cloud-2.png and end, "
                                  "with no window")
                       ->type_name("DIR")
                       ->check(NOT_EMPTY);
  cli.add_option("--cloud-size", cloud_size,
                 "side of the clouds (256); a power of two up to the driver's largest texture when drawn")
      ->type_name("N")
      ->check(number_from(2, 8192));
  cli.add_option("--roughness", roughness, "strength of the clouds' noise (8)")
      ->type_name("S")
      ->check(real_from(0, 64, "a number from 0 to 64"));
  auto* o_coverage = cli.add_option("--coverage", coverage, "share of the sky under cloud, 0 to 1 (cover curve)")
                         ->type_name("C")
                         ->check(real_from(0, 1, "a number from 0 to 1"));
  auto* o_sharpness =
      cli.add_option("--sharpness", sharpness, "softness of the clouds' edges, 0 (hard) to 1 (cover curve)")
          ->type_name("K")
          ->check(real_from(0, 1, "a number from 0 to 1"));
  cli.add_option("--cloud-color", colour, "colour of the densest cloud in hex (969696)")
      ->type_name("RRGGBB")
      ->check(checked_by(hex_colour, "six hex digits RRGGBB"));
  auto* o_straight = cli.add_flag("--straight-alpha", o.STRAIGHT,
                                  "exported clouds: RGB the cloud's colour (white without --cloud-color) and "
                                  "alpha the density; the default");
  auto* o_uploaded = cli.add_flag("--as-uploaded", o.FORM.ASUPLOADED,
                                  "exported clouds: the texture's bytes as the demo hands them to GL "
                                  "(the colour times the density)");
  std::string formats;
  std::string skybox_size, panorama_width;
  // An export's folder.
  const auto folder_option = [&cli](const char* name, std::string& dir, const char* what) {
    return cli.add_option(name, dir, what)->type_name("DIR")->check(NOT_EMPTY);
  };
  auto* o_skybox = folder_option("--export-skybox", o.SKYBOXDIR,
                                 "write the sky around the camera as six cube faces DIR/px.png .. nz.png "
                                 "(OpenGL's cube-map order) and end, headless");
  auto* o_skybox_size = cli.add_option("--skybox-size", skybox_size,
                                       "side of the cube faces (512; for a panorama alone its width / 4), "
                                       "up to the driver's largest viewport")
                            ->type_name("N")
                            ->check(number_from(1, 32768));
  auto* o_skybox_scene = cli.add_flag("--skybox-scene", o.SKYBOXSCENE, "the cube faces show the scene too");
  auto* o_panorama = folder_option("--export-panorama", o.PANORAMADIR,
                                   "write the sky around the camera as DIR/panorama.png, equirectangular (2:1), "
                                   "and end, headless");
  auto* o_panorama_width = cli.add_option("--panorama-width", panorama_width,
                                          "width of the panorama, an even number (2048)")
                               ->type_name("W")
                               ->check(checked_by([](std::string_view t) {
                                 const auto w = decimal(t, 2, 65536);
                                 return w && *w % 2 == 0 ? w : std::nullopt;
                               }, "an even number from 2 to 65536"));
  auto* o_formats = cli.add_option("--export-format", formats,
                                   "the files written of each cloud, one or more of: rgba (the default)")
                        ->type_name("F[,F...]")
                        ->check(checked_by(format_list, format_names()));
  cli.add_option("--png-level", png_level, "zlib level of the PNG files written, 0 (fast) to 9 (small)")
      ->type_name("N")
      ->check(number_from(0, 9));
  auto* o_cloud_seeds =
      cli.add_option("--cloud-seeds", cloud_seeds, "make the three clouds from these generator seeds")
          ->type_name("A,B,C")
          ->check(checked_by(seed_triple, "three whole numbers A,B,C from 0 to 4294967295"));
  auto* o_blend = cli.add_option("--blend", blend, "start with cloud blending kind N (0 to 4; 0)")
                      ->type_name("N")
                      ->check(number_from(0, 4));
  auto* o_texture = cli.add_option("--texture", texture, "start with cloud texture N (0 to 2; 1)")
                        ->type_name("N")
                        ->check(number_from(0, 2));
  auto* o_thickness = cli.add_option("--thickness", thickness, "start with slab thickness T (0.5 to 4; 2.5)")
                          ->type_name("T")
                          ->check(real_from(0.5f, 4.0f, "a number from 0.5 to 4"));
  auto* o_angles = cli.add_option("--view-angles", angles, "start with the view turned by X,Y degrees")
                       ->type_name("X,Y")
                       ->check(checked_by([](std::string_view t) { return real_pair(t, -VIEW_LIMIT, VIEW_LIMIT); },
                                          "two numbers X,Y"));
  auto* o_depth = cli.add_option("--depth", depth, "start with the view moved D farther")
                      ->type_name("D")
                      ->check(real_from(-VIEW_LIMIT, VIEW_LIMIT, "a number"));
  auto* o_clock = cli.add_option("--cloud-clock", clock,
                                 "draw the first frame as a running one with cloud clock T (-1 < T <= 0)")
                      ->type_name("T")
                      ->check(checked_by([](std::string_view t) { return real(t, -1.0f, 0.0f) && *real(t, -1.0f, 0.0f) > -1.0f; },
                                         "a number above -1 and at most 0"));
  cli.add_option("--recipe", recipe_file,
                 "take the options of the recipe in FILE.png (a picture this program wrote); "
                 "options after it override them")
      ->type_name("FILE.png");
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

  auto* o_record = cli.add_option("--record", o.RECORD,
                                  "record the frames: FILE.webp (animated), FILE.webm (VP9 video) "
                                  "or DIR/ (frame-00000.png ...)")
                       ->type_name("FILE.webp|FILE.webm|DIR/")
                       ->check(NOT_EMPTY);
  auto* o_quality = cli.add_option("--quality", quality,
                                   "a lossy WebP record at quality Q (" + std::to_string(DEFAULTRECORDQUALITY) +
                                       " without --lossless)")
                        ->type_name("Q")
                        ->check(number_from(0, 100));
  bool lossless = false;
  auto* o_lossless = cli.add_flag("--lossless", lossless, "a lossless WebP record (each frame exact)");
  auto* o_record_fps =
      cli.add_option("--record-fps", record_fps, "the WebP or WebM record plays at N frames per second (30)")
          ->type_name("N")
          ->check(number_from(1, 1000));
  auto* o_loop = cli.add_flag("--loop", o.LOOP,
                              "record one whole drift period (400 frames) that plays on with no jump; "
                              "needs --seamless");
  cli.add_option("--view", view, "sky: look up at the clouds, with no scene; scene: as always (the default)")
      ->type_name("sky|scene")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            return text == "sky" || text == "scene" ? "" : "needs sky or scene, not '" + text + "'";
          },
          ""));
  auto* o_panel = cli.add_flag("--panel", o.PANEL, "start with the control panel shown (F1 shows and hides it)");
  auto* o_save_dir =
      cli.add_option("--save-dir", o.SAVEDIR, "where key P saves the frame and the clouds (the current folder)")
          ->type_name("DIR")
          ->check(NOT_EMPTY);

  o_windowed->excludes(o_fullscreen);
  o_headless->excludes(o_fullscreen);
  o_size->excludes(o_fullscreen);
  o_benchmark->excludes(o_fullscreen)->excludes(o_frames);
  o_straight->needs(o_export)->excludes(o_uploaded);
  o_uploaded->needs(o_export);
  o_formats->needs(o_export);
  o_panorama_width->needs(o_panorama);
  for (CLI::Option* sky_out : {o_skybox, o_panorama}) {
    sky_out->excludes(o_export);
    for (CLI::Option* not_with : {o_windowed, o_fullscreen, o_frames, o_screenshot, o_size, o_fps, o_benchmark,
                                  o_panel, o_save_dir, o_record})
      sky_out->excludes(not_with);
  }
  o_cloud_seeds->excludes("--seed");
  o_quality->needs(o_record)->excludes(o_lossless);
  o_lossless->needs(o_record);
  o_record_fps->needs(o_record);
  o_loop->needs(o_record)->excludes(o_frames)->excludes(o_benchmark);
  for (CLI::Option* run_only : {o_windowed, o_fullscreen, o_frames, o_screenshot, o_headless, o_size, o_fps,
                                o_benchmark, o_panel, o_save_dir, o_blend, o_texture, o_thickness, o_angles,
                                o_depth, o_clock, o_record})
    o_export->excludes(run_only);

  // CLI11 takes the arguments last first; any ARGC or ARGV is taken, so
  // that nothing a caller hands in can make the parser itself fail.
  std::vector<std::string> given;
  for (int i = 1; i < ARGC && ARGV; ++i) given.emplace_back(ARGV[i] ? ARGV[i] : "");
  // A recipe's options take the place of --recipe FILE, so that the options
  // after it, read later, override them.
  std::vector<std::string> forward;
  bool from_recipe = false, old_recipe = false;
  for (std::size_t i = 0; i < given.size(); ++i) {
    std::string file;
    if (given[i] == "--recipe" && i + 1 < given.size()) {
      file = given[++i];
    } else if (given[i].rfind("--recipe=", 0) == 0) {
      file = given[i].substr(9);
    } else {
      forward.push_back(given[i]);
      continue;
    }
    std::vector<std::string> taken;
    if (std::string why = READRECIPE(file, taken); !why.empty()) {
      parsed.ERR = "clouds: --recipe: " + why + "\nTry 'clouds --help'.\n";
      parsed.EXITCODE = BAD_OPTION_EXIT_CODE;
      return parsed;
    }
    old_recipe = old_recipe || ISOLDCLOUDRECIPE(taken);
    forward.insert(forward.end(), taken.begin(), taken.end());
    from_recipe = true;
  }
  if (from_recipe)
    for (CLI::Option* option : cli.get_options()) option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  std::vector<std::string> args(forward.rbegin(), forward.rend());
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

  if (!o.RECORD.empty()) {
    const RECORDKIND kind = RECORDKINDOF(o.RECORD);
    std::string why;
    if (kind == RECORDKIND::UNKNOWN)
      why = "--record: '" + o.RECORD + "' has an unknown extension: give FILE.webp, FILE.webm, or a folder "
            "DIR/ (ending in '/') for PNG files";
    else if (kind == RECORDKIND::FOLDER && (!quality.empty() || !record_fps.empty() || lossless))
      why = "--quality, --lossless and --record-fps are for a WebP record, not for PNG files in '" + o.RECORD + "'";
    else if (kind == RECORDKIND::WEBM && (!quality.empty() || lossless))
      why = "--quality and --lossless are for a WebP record, not for the VP9 video '" + o.RECORD + "'";
    if (!why.empty()) {
      parsed.ERR = "clouds: " + why + "\nTry 'clouds --help'.\n";
      parsed.EXITCODE = BAD_OPTION_EXIT_CODE;
      return parsed;
    }
  }
  // The drift repeats only when the texture tiles; without it a loop would jump.
  if (o.LOOP && !o.LOOK.SEAMLESS) {
    parsed.ERR = "clouds: --loop needs --seamless: only clouds that tile drift back to where they began, "
                 "so without it the loop would jump where it starts again\nTry 'clouds --help'.\n";
    parsed.EXITCODE = BAD_OPTION_EXIT_CODE;
    return parsed;
  }

  if (windowed) o.ANSWER = platform::IDNO;
  if (fullscreen) o.ANSWER = platform::IDYES;
  if (!frames.empty()) o.FRAMES = *decimal(frames, 1, 2147483647);
  if (!seed.empty()) o.SEED = static_cast<std::uint32_t>(*decimal(seed, 0, 4294967295LL));
  if (!cloud_size.empty()) o.LOOK.SIZE = static_cast<std::int32_t>(*decimal(cloud_size, 2, 8192));
  if (o.EXPORTDIR.empty() && (o.LOOK.SIZE & (o.LOOK.SIZE - 1)) != 0) {
    parsed.ERR = "clouds: --cloud-size: the clouds drawn need a power of two, not " + cloud_size +
                 "\nTry 'clouds --help'.\n";
    parsed.EXITCODE = BAD_OPTION_EXIT_CODE;
    return parsed;
  }
  if (!roughness.empty()) o.LOOK.ROUGHNESS = *real(roughness, 0, 64);
  o.LOOK.CURVE = o_coverage->count() > 0 || o_sharpness->count() > 0;
  if (!coverage.empty()) o.LOOK.COVERAGE = *real(coverage, 0, 1);
  if (!sharpness.empty()) o.LOOK.SHARPNESS = *real(sharpness, 0, 1);
  if (!colour.empty()) {
    const std::array<std::int32_t, 3> rgb = *hex_colour(colour);
    o.LOOK.R = rgb[0];
    o.LOOK.G = rgb[1];
    o.LOOK.B = rgb[2];
  }
  const bool sky_out = !o.SKYBOXDIR.empty() || !o.PANORAMADIR.empty();
  if (!sky_out && (o_skybox_size->count() > 0 || o_skybox_scene->count() > 0)) {
    parsed.ERR = std::string("clouds: ") + (o_skybox_size->count() > 0 ? "--skybox-size" : "--skybox-scene") +
                 " is given only with --export-skybox or --export-panorama\nTry 'clouds --help'.\n";
    parsed.EXITCODE = BAD_OPTION_EXIT_CODE;
    return parsed;
  }
  if (sky_out) {
    if (!panorama_width.empty()) o.PANORAMAWIDTH = static_cast<std::int32_t>(*decimal(panorama_width, 2, 65536));
    if (!o.PANORAMADIR.empty() && o.PANORAMAWIDTH == 0) o.PANORAMAWIDTH = 2048;
    if (!skybox_size.empty()) o.SKYBOXSIZE = static_cast<std::int32_t>(*decimal(skybox_size, 1, 32768));
    // A face 90 degrees wide at the panorama's own resolution, unless given.
    if (o.SKYBOXSIZE == 0) o.SKYBOXSIZE = o.SKYBOXDIR.empty() ? std::max(1, (o.PANORAMAWIDTH + 3) / 4) : 512;
    o.HEADLESS = true;
  }
  o.FORM.COLOURGIVEN = !colour.empty();
  if (!formats.empty()) o.FORM.FORMATS = *format_list(formats);
  // A 1.1.0 export's recipe meant the texture's bytes by default and, with
  // --straight-alpha, the look's own colour: it makes its files as then.
  if (old_recipe && !o.EXPORTDIR.empty()) {
    o.FORM.OLDRECIPE = true;
    if (!o.STRAIGHT) o.FORM.ASUPLOADED = true;
    o.FORM.COLOURGIVEN = true;
  }
  if (!png_level.empty()) o.PNGLEVEL = static_cast<std::int32_t>(*decimal(png_level, 0, 9));
  if (!cloud_seeds.empty()) o.CLOUDSEEDS = *seed_triple(cloud_seeds);
  if (!blend.empty()) o.BLEND = static_cast<std::int32_t>(*decimal(blend, 0, 4));
  if (!texture.empty()) o.TEXTURE = static_cast<std::int32_t>(*decimal(texture, 0, 2));
  if (!thickness.empty()) o.THICKNESS = *real(thickness, 0.5f, 4.0f);
  if (!angles.empty()) o.VIEWANGLES = *real_pair(angles, -VIEW_LIMIT, VIEW_LIMIT);
  if (!depth.empty()) o.DEPTH = *real(depth, -VIEW_LIMIT, VIEW_LIMIT);
  if (!clock.empty()) o.CLOCK = *real(clock, -1.0f, 0.0f);
  if (!size.empty()) std::tie(o.SIZEW, o.SIZEH) = *window_size(size);
  if (!benchmark.empty()) {
    o.BENCHMARK = *decimal(benchmark, 1, 2147483647);
    o.HEADLESS = true;
    o.FRAMES = o.BENCHMARK;
  }
  if (!quality.empty()) o.QUALITY = static_cast<std::int32_t>(*decimal(quality, 0, 100));
  if (lossless) o.QUALITY = -1;
  if (!record_fps.empty()) o.RECORDFPS = static_cast<std::int32_t>(*decimal(record_fps, 1, 1000));
  o.SKYVIEW = view == "sky";
  if (o.HEADLESS) o.ANSWER = platform::IDNO;
  return parsed;
}

}  // namespace app
