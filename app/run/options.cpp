// SPDX-License-Identifier: MIT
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

#include "app/demo/recipe.hpp"
#include "app/output/recorder.hpp"
#include "clouds/cloud_light.hpp"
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
      const int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
      if (d < 0) return std::nullopt;
      v = v * 16 + d;
    }
    rgb[i] = v;
  }
  return rgb;
}

// A cloud scale: 0.5 (clouds twice as large), or 1, 2, 4, ... up to the
// generator's largest.
std::optional<float> cloud_scale_value(std::string_view text) {
  if (text == "0.5") return cloudgen::MIN_CLOUD_SCALE_FACTOR;
  const auto n = decimal(text, 1, static_cast<std::int64_t>(cloudgen::MAX_CLOUD_SCALE_FACTOR));
  if (!n || (*n & (*n - 1)) != 0) return std::nullopt;
  return static_cast<float>(*n);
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

// "AZ,EL": the sun's azimuth any way round, its elevation above the horizon.
std::optional<std::pair<float, float>> sun_place(std::string_view text) {
  const auto place = real_pair(text, -360.0f, 360.0f);
  if (!place || place->second < clouds::MIN_SUN_ELEVATION || place->second > clouds::MAX_SUN_ELEVATION)
    return std::nullopt;
  return place;
}

// The view's angles and depth: any value the mouse can reach in a long run.
constexpr float VIEW_LIMIT = 1e9f;
// The normal map's strength either way: far past where its slopes are all but upright.
constexpr float MOST_NORMAL_STRENGTH = 1000.0f;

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
    [](std::string& text) -> std::string { return text.empty() ? "needs a path, not an empty text" : ""; }, "");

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

// --export-format's list: names of EXPORT_FORMATS, each once.
std::optional<std::vector<std::string>> format_list(std::string_view text) {
  std::vector<std::string> names;
  std::size_t from = 0;
  while (from <= text.size()) {
    const std::size_t comma = std::min(text.find(',', from), text.size());
    const std::string name(text.substr(from, comma - from));
    bool known = false;
    for (const ExportFormat& each : EXPORT_FORMATS) known = known || name == each.name;
    if (!known || std::find(names.begin(), names.end(), name) != names.end()) return std::nullopt;
    names.push_back(name);
    from = comma + 1;
  }
  return names;
}

std::string format_names() {
  std::string text = "one or more of";
  const char* sep = " ";
  for (const ExportFormat& each : EXPORT_FORMATS) {
    text += sep + std::string(each.name);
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
        return name + "= has nothing after the '=': give its value there (" + name + "=" + opt->get_type_name() +
               ") or after a space";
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
    "L sun on and off, P save the frame and the clouds, Escape quits.\n"
    "Cover curve: density = 255 (1 - K^v) where v = h + 1 - T > 0 for height h, else clear; T is the\n"
    "picture's own threshold that leaves a share C of the texels with cloud (by rules 1: T = 256 (1 - C)).\n"
    "Mouse: drag with the left button to turn the view, with the right to move nearer or farther.\n"
    "Exit codes: 0 done, 1 no window, too little memory or an output file could not be written,\n"
    "2 bad option, 3 run-time error, 128+N an export interrupted by signal N, or a run whose\n"
    "display did not let go of it within 3 s of signal N.";

// The texts of the options whose values are read once the command line is
// parsed, and the two answers that are no RunOptions field themselves.
struct GivenTexts {
  bool windowed = false, fullscreen = false;
  std::string frames, seed, cloud_size, size, benchmark, quality, record_fps, view, roughness, coverage, sharpness,
      colour, png_level, cloud_seeds, blend, texture, thickness, angles, depth, clock, recipe_file, sun, sun_colour,
      rules, cloud_scale, detail, evolve, shape_time, formats, normal_strength, skybox_size, panorama_width;
  bool lossless = false;
};

// The program's name, help and version, and its options in the order --help
// lists them.
void add_options(CLI::App& cli, GivenTexts& t, RunOptions& o) {
  cli.name("clouds");
  cli.formatter(std::make_shared<HelpFormat>());
  cli.get_formatter()->column_width(26);
  cli.footer(HELP_FOOTER);
  cli.set_help_flag("-h,--help", "show this text and end");
  cli.set_version_flag("--version", version_text(), "show the program's name and version and end");

  cli.add_flag("--windowed", t.windowed, "answer No without asking: an 800 x 600 window");
  cli.add_flag("--fullscreen", t.fullscreen, "answer Yes without asking: a window as large as the screen");
  cli.add_option("--frames", t.frames, "end after N frames, as if Escape had been pressed")
      ->type_name("N")
      ->check(number_from(1, 2147483647));
  cli.add_option("--seed", t.seed, "make the start-up clouds from seed N instead of the clock")
      ->type_name("N")
      ->check(number_from(0, 4294967295LL));
  cli.add_flag("--verbose", o.verbose, "print the seed and the start-up times on stderr, and SDL's warnings");
  cli.add_flag("--seamless", o.look.seamless, "make clouds that tile with no seam");
  cli.add_option("--export-clouds", o.export_dir,
                 "write the three clouds as DIR/cloud-0.png .. cloud-2.png and end, "
                 "with no window")
      ->type_name("DIR")
      ->check(NOT_EMPTY);
  cli.add_option("--cloud-size", t.cloud_size,
                 "side of the clouds (256); a power of two up to the driver's largest texture when drawn")
      ->type_name("N")
      ->check(number_from(2, 8192));
  cli.add_option("--roughness", t.roughness, "strength of the clouds' noise (8)")
      ->type_name("S")
      ->check(real_from(0, 64, "a number from 0 to 64"));
  cli.add_option("--coverage", t.coverage, "share of the texels with any cloud, 0 to 1 (cover curve)")
      ->type_name("C")
      ->check(real_from(0, 1, "a number from 0 to 1"));
  cli.add_option("--sharpness", t.sharpness, "softness of the clouds' edges, 0 (hard) to 1 (cover curve)")
      ->type_name("K")
      ->check(real_from(0, 1, "a number from 0 to 1"));
  cli.add_option("--cloud-scale", t.cloud_scale,
                 "clouds F times smaller: 1 (as always), 2, 4 ... 64, at most a quarter of --cloud-size; "
                 "0.5: twice as large, with a --cloud-size of 1024, 2048, 4096 or 8192")
      ->type_name("F")
      ->check(checked_by(cloud_scale_value, "0.5 or a power of two from 1 to 64"));
  cli.add_option("--detail", t.detail,
                 "how much fine detail the clouds have, 0 (soft, smooth) to 2 (fine, ragged); 1")
      ->type_name("D")
      ->check(real_from(cloudgen::MIN_CLOUD_DETAIL, cloudgen::MAX_CLOUD_DETAIL, "a number from 0 to 2"));
  cli.add_option("--shape-time", t.shape_time,
                 "make the clouds at T on their closed path of shapes, 0 (the still shapes) to below 1")
      ->type_name("T")
      ->check(checked_by([](std::string_view v) { return real(v, 0.0f, 1.0f) && *real(v, 0.0f, 1.0f) < 1.0f; },
                         "a number from 0 to below 1"));
  cli.add_option("--evolve", t.evolve,
                 "the clouds change shape as they drift, S rounds of their shapes a drift "
                 "period (0 to 16; 0, still shapes); a whole number with --loop")
      ->type_name("S")
      ->check(real_from(0, 16, "a number from 0 to 16"));
  cli.add_option("--rules", t.rules,
                 "make the clouds by the generator's rules N: 2 (this version's) or 1 (those of clouds 1.1.0, "
                 "for its recipes: its seamless clouds and --coverage); 2")
      ->type_name("N")
      ->check(number_from(cloudgen::RULES_1_1, cloudgen::RULES_CURRENT));
  cli.add_option("--cloud-color", t.colour, "colour of the densest cloud in hex (969696)")
      ->type_name("RRGGBB")
      ->check(checked_by(hex_colour, "six hex digits RRGGBB"));
  cli.add_flag("--straight-alpha", o.straight,
               "exported clouds: RGB the cloud's colour (white without --cloud-color) and alpha the density; "
               "the default");
  cli.add_flag("--as-uploaded", o.form.as_uploaded,
               "exported clouds: the texture's bytes as the demo hands them to GL (the colour times the density)");
  // An export's folder.
  const auto folder_option = [&cli](const char* name, std::string& dir, const char* what) {
    return cli.add_option(name, dir, what)->type_name("DIR")->check(NOT_EMPTY);
  };
  folder_option("--export-skybox", o.skybox_dir,
                "write the sky around the camera as six cube faces DIR/px.png .. nz.png "
                "(OpenGL's cube-map order) and end, headless");
  cli.add_option("--skybox-size", t.skybox_size,
                 "side of the cube faces (512; for a panorama alone its width / 4), "
                 "up to the driver's largest viewport")
      ->type_name("N")
      ->check(number_from(1, 32768));
  cli.add_flag("--skybox-scene", o.skybox_scene, "the cube faces show the scene too");
  folder_option("--export-panorama", o.panorama_dir,
                "write the sky around the camera as DIR/panorama.png, equirectangular (2:1), and end, headless");
  cli.add_option("--panorama-width", t.panorama_width, "width of the panorama, an even number (2048)")
      ->type_name("W")
      ->check(checked_by(
          [](std::string_view v) {
            const auto w = decimal(v, 2, 65536);
            return w && *w % 2 == 0 ? w : std::nullopt;
          },
          "an even number from 2 to 65536"));
  cli.add_option("--export-format", t.formats,
                 "the files written of each cloud, one or more of: rgba (the default), "
                 "height16 (its density as 16-bit grey, cloud-N-height16.png), "
                 "float (its density as 32-bit floats, cloud-N-float.exr), "
                 "normal (its normal map, cloud-N-normal.png)")
      ->type_name("F[,F...]")
      ->check(checked_by(format_list, format_names()));
  cli.add_option("--normal-strength", t.normal_strength,
                 "height in texels of the densest cloud in its normal map (8; below 0 turns the map inside out)")
      ->type_name("S")
      ->check(real_from(-MOST_NORMAL_STRENGTH, MOST_NORMAL_STRENGTH, "a number from -1000 to 1000"));
  cli.add_option("--png-level", t.png_level, "zlib level of the PNG files written, 0 (fast) to 9 (small)")
      ->type_name("N")
      ->check(number_from(0, 9));
  cli.add_option("--cloud-seeds", t.cloud_seeds, "make the three clouds from these generator seeds")
      ->type_name("A,B,C")
      ->check(checked_by(seed_triple, "three whole numbers A,B,C from 0 to 4294967295"));
  cli.add_option("--blend", t.blend, "start with cloud blending kind N (0 to 4; 0)")
      ->type_name("N")
      ->check(number_from(0, 4));
  cli.add_option("--texture", t.texture,
                 "start with cloud texture N: 0 dense banks, 1 broken puffs, 2 soft haze (1)")
      ->type_name("N")
      ->check(number_from(0, 2));
  cli.add_option("--thickness", t.thickness, "start with slab thickness T (0.5 to 4; 2.5)")
      ->type_name("T")
      ->check(real_from(0.5f, 4.0f, "a number from 0.5 to 4"));
  cli.add_option("--view-angles", t.angles, "start with the view turned by X,Y degrees")
      ->type_name("X,Y")
      ->check(
          checked_by([](std::string_view v) { return real_pair(v, -VIEW_LIMIT, VIEW_LIMIT); }, "two numbers X,Y"));
  cli.add_option("--depth", t.depth, "start with the view moved D farther")
      ->type_name("D")
      ->check(real_from(-VIEW_LIMIT, VIEW_LIMIT, "a number"));
  cli.add_option("--cloud-clock", t.clock, "draw the first frame as a running one with cloud clock T (-1 < T <= 0)")
      ->type_name("T")
      ->check(checked_by([](std::string_view v) { return real(v, -1.0f, 0.0f) && *real(v, -1.0f, 0.0f) > -1.0f; },
                         "a number above -1 and at most 0"));
  cli.add_option("--recipe", t.recipe_file,
                 "take the look, seeds, view, size and first frame of the recipe in FILE.png (a picture this "
                 "program wrote); options after it override them")
      ->type_name("FILE.png");
  cli.add_option("--screenshot", o.screenshot, "when the run ends, write its last frame to FILE.png")
      ->type_name("FILE.png")
      ->check(PNG_NAME);
  cli.add_flag("--headless", o.headless, "draw with no display (answers No; ends on --frames or a signal)");
  cli.add_option("--size", t.size, "drawable size of the window instead of 800x600")
      ->type_name("WxH")
      ->check(SIZE_CHECK);
  cli.add_flag("--fps", o.fps, "show the frame rate in the title and print 'fps N' every 5 s");
  cli.add_option("--benchmark", t.benchmark, "draw N frames headless as fast as they go, then print figures")
      ->type_name("N")
      ->check(number_from(1, 2147483647));

  cli.add_option("--record", o.record,
                 "record the frames: FILE.webp (animated), FILE.webm (VP9 video) or DIR/ (frame-00000.png ...)")
      ->type_name("FILE.webp|FILE.webm|DIR/")
      ->check(NOT_EMPTY);
  cli.add_option(
         "--quality", t.quality,
         "a lossy WebP record at quality Q (" + std::to_string(DEFAULT_RECORD_QUALITY) + " without --lossless)")
      ->type_name("Q")
      ->check(number_from(0, 100));
  cli.add_flag("--lossless", t.lossless, "a lossless WebP record (each frame exact)");
  cli.add_option("--record-fps", t.record_fps, "the WebP or WebM record plays at N frames per second (30)")
      ->type_name("N")
      ->check(number_from(1, 1000));
  cli.add_flag("--loop", o.loop,
               "record one whole drift period (400 frames) that plays on with no jump; "
               "needs --seamless");
  cli.add_option("--view", t.view, "sky: look up at the clouds, with no scene; scene: as always (the default)")
      ->type_name("sky|scene")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            return text == "sky" || text == "scene" ? "" : "needs sky or scene, not '" + text + "'";
          },
          ""));
  cli.add_option("--sun", t.sun,
                 "a sun at azimuth AZ (degrees from north toward east) and elevation EL (2 to 90): "
                 "lit clouds, their shadows, a sky and fog (key L turns it on and off)")
      ->type_name("AZ,EL")
      ->check(checked_by(sun_place, "two numbers AZ,EL, AZ from -360 to 360 and EL from 2 to 90"));
  cli.add_option("--sun-color", t.sun_colour, "colour of a low sun's light in hex (FFB06E)")
      ->type_name("RRGGBB")
      ->check(checked_by(hex_colour, "six hex digits RRGGBB"));
  cli.add_flag("--panel", o.panel, "start with the control panel shown (F1 shows and hides it)");
  cli.add_option("--save-dir", o.save_dir, "where key P saves the frame and the clouds (the current folder)")
      ->type_name("DIR")
      ->check(NOT_EMPTY);
}

// Options that are given only with another. CLI11 checks them while it
// parses: each needs one other only, so its message is the same on every run.
constexpr std::pair<const char*, const char*> NEEDS[] = {
    {"--straight-alpha", "--export-clouds"},
    {"--as-uploaded", "--export-clouds"},
    {"--export-format", "--export-clouds"},
    {"--normal-strength", "--export-clouds"},
    {"--panorama-width", "--export-panorama"},
    {"--quality", "--record"},
    {"--lossless", "--record"},
    {"--record-fps", "--record"},
    {"--loop", "--record"},
};

void add_needs(CLI::App& cli) {
  for (const auto& [option, needed] : NEEDS) cli.get_option(option)->needs(cli.get_option(needed));
}

// The options of a run with a window, which an export (no window) refuses.
constexpr std::string_view RUN_ONLY[] = {
    "--windowed",  "--fullscreen",  "--frames", "--screenshot",  "--headless", "--size",
    "--fps",       "--benchmark",   "--panel",  "--save-dir",    "--blend",    "--texture",
    "--thickness", "--view-angles", "--depth",  "--cloud-clock", "--record",   "--evolve"};

// Pairs of options that cannot be given together.
constexpr std::pair<std::string_view, std::string_view> APART[] = {
    {"--windowed", "--fullscreen"},  {"--headless", "--fullscreen"}, {"--size", "--fullscreen"},
    {"--benchmark", "--fullscreen"}, {"--benchmark", "--frames"},    {"--cloud-seeds", "--seed"},
    {"--loop", "--frames"},          {"--loop", "--benchmark"},      {"--straight-alpha", "--as-uploaded"},
    {"--quality", "--lossless"},
};

// What a skybox or panorama (made with no window of the user's) refuses.
constexpr std::string_view NOT_WITH_SKY[] = {"--export-clouds", "--windowed", "--fullscreen", "--frames",
                                             "--screenshot",    "--size",     "--fps",        "--benchmark",
                                             "--panel",         "--save-dir", "--record"};

bool apart(std::string_view a, std::string_view b) {
  for (const auto& [x, y] : APART)
    if ((a == x && b == y) || (a == y && b == x)) return true;
  const auto run_only = [](std::string_view name) {
    return std::find(std::begin(RUN_ONLY), std::end(RUN_ONLY), name) != std::end(RUN_ONLY);
  };
  const auto sky_out = [](std::string_view name) {
    return name == "--export-skybox" || name == "--export-panorama";
  };
  const auto not_with_sky = [](std::string_view name) {
    return std::find(std::begin(NOT_WITH_SKY), std::end(NOT_WITH_SKY), name) != std::end(NOT_WITH_SKY);
  };
  return (a == "--export-clouds" && run_only(b)) || (b == "--export-clouds" && run_only(a)) ||
         (sky_out(a) && not_with_sky(b)) || (sky_out(b) && not_with_sky(a));
}

// "" or the first two options given that cannot be given together, both in
// the order --help lists them (CLI11's own check goes by the options'
// addresses, which named a different pair from one build or run to the next).
std::string given_apart(const CLI::App& cli) {
  const std::vector<const CLI::Option*> options = cli.get_options();
  for (const CLI::Option* a : options) {
    if (a->count() == 0) continue;
    for (const CLI::Option* b : options)
      if (b->count() > 0 && apart(a->get_name(), b->get_name()))
        return a->get_name() + " and " + b->get_name() + " cannot be given together";
  }
  return {};
}

// The arguments after the program's name. Any ARGC or ARGV is taken, so that
// nothing a caller hands in can make the parser itself fail.
std::vector<std::string> arguments(int argc, const char* const* argv) {
  std::vector<std::string> given;
  for (int i = 1; i < argc && argv; ++i) given.emplace_back(argv[i] ? argv[i] : "");
  return given;
}

// Whether WORD is the option NAME, alone or as NAME=VALUE.
bool is_option(std::string_view word, std::string_view name) {
  return word.rfind(name, 0) == 0 && (word.size() == name.size() || word[name.size()] == '=');
}

bool is_seed_option(std::string_view word) { return is_option(word, "--seed") || is_option(word, "--cloud-seeds"); }

// Whether WORD is an option that says only how an export's files are written
// (it is given only with --export-clouds).
bool is_export_form_option(std::string_view word) {
  for (const auto& [option, needed] : NEEDS)
    if (std::string_view(needed) == "--export-clouds" && is_option(word, option)) return true;
  return false;
}

// WORDS without the options DROP names and the values that follow them. A
// word is a value where the option before it takes one, as CLI11 reads it.
template <typename Drop>
std::vector<std::string> without_options(const CLI::App& cli, const std::vector<std::string>& words, Drop drop) {
  std::vector<std::string> kept;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    const bool has_value = word.find('=') == std::string::npos && i + 1 < words.size();
    const CLI::Option* option =
        word.rfind("--", 0) == 0 ? cli.get_option_no_throw(word.substr(0, word.find('='))) : nullptr;
    const bool takes_value = option && option->get_items_expected_max() > 0 && has_value;
    if (drop(word)) {
      if (takes_value) ++i;
      continue;
    }
    kept.push_back(word);
    if (takes_value) kept.push_back(words[++i]);
  }
  return kept;
}

// The command line with each --recipe FILE replaced by the options of its
// recipe, so that the options after it, read later, override them (every
// option then takes its last value). The sky's seed is one choice made in two
// ways: a --seed or --cloud-seeds drops those given before it by another
// part of the line (the line before a recipe, a recipe, the line after it).
// "" or why a recipe cannot be had.
// OLD_RECIPE says whether a recipe was one of a 1.1.0 export's, and
// OLD_VERSION the version it names.
std::string with_recipes(const CLI::App& cli, const std::vector<std::string>& given, std::vector<std::string>& args,
                         bool& from_recipe, bool& old_recipe, std::string& old_version) {
  std::vector<std::vector<std::string>> parts(1);
  for (std::size_t i = 0; i < given.size(); ++i) {
    std::string file;
    if (given[i] == "--recipe" && i + 1 < given.size()) {
      file = given[++i];
    } else if (given[i].rfind("--recipe=", 0) == 0) {
      file = given[i].substr(9);
    } else {
      parts.back().push_back(given[i]);
      continue;
    }
    std::vector<std::string> taken;
    std::string version;
    if (std::string why = read_recipe(file, taken, &version); !why.empty()) return why;
    if (is_old_cloud_recipe(taken)) {
      old_recipe = true;
      old_version = version;
    }
    parts.push_back(std::move(taken));
    parts.emplace_back();
  }
  from_recipe = parts.size() > 1;
  // An export's recipe says how its files were written; viewing its sky, or
  // making anything but an export from it, has no use for that.
  bool exporting = false;
  for (std::size_t p = 0; p < parts.size(); p += 2)
    exporting = exporting || std::any_of(parts[p].begin(), parts[p].end(),
                                         [](const std::string& w) { return is_option(w, "--export-clouds"); });
  if (!exporting)
    for (std::size_t p = 1; p < parts.size(); p += 2)
      parts[p] = without_options(cli, parts[p], is_export_form_option);
  const auto gives_seed = [](const std::vector<std::string>& part) {
    return std::any_of(part.begin(), part.end(), is_seed_option);
  };
  const auto last_seed = std::find_if(parts.rbegin(), parts.rend(), gives_seed);
  if (last_seed != parts.rend())
    for (auto part = std::next(last_seed); part != parts.rend(); ++part)
      *part = without_options(cli, *part, is_seed_option);
  args.clear();
  for (const std::vector<std::string>& part : parts) args.insert(args.end(), part.begin(), part.end());
  return {};
}

// A command line refused: the message and exit code 2.
ParsedOptions refused(const std::string& why) {
  ParsedOptions parsed;
  parsed.err = "clouds: " + why + "\nTry 'clouds --help'.\n";
  parsed.exit_code = BAD_OPTION_EXIT_CODE;
  return parsed;
}

// CLI11's parse of ARGS (in order), or the end it asks for: --help, --version
// or a bad command line.
std::optional<ParsedOptions> parse(CLI::App& cli, const std::vector<std::string>& args) {
  // CLI11 takes the arguments last first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  ParsedOptions end;
  end.exit_code = 0;
  try {
    cli.parse(reversed);
    return std::nullopt;
  } catch (const CLI::CallForHelp&) {
    end.out = cli.help();
  } catch (const CLI::CallForVersion&) {
    end.out = version_text() + "\n";
  } catch (const CLI::Error& e) {
    end = refused(plain_error(cli, e));
  }
  return end;
}

// Whether PATH names an MP4 file (".mp4" in any case).
bool is_mp4_name(const std::string& path) {
  if (path.size() <= 4) return false;
  std::string end = path.substr(path.size() - 4);
  for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return end == ".mp4" && path[path.size() - 5] != '/';
}

// "" or why the record asked for cannot be made as the options say.
std::string record_settings(const RunOptions& o, const GivenTexts& t) {
  if (o.record.empty()) return {};
  const RecordKind kind = record_kind_of(o.record);
  if (kind == RecordKind::UNKNOWN && is_mp4_name(o.record))
    return "--record: '" + o.record +
           "': MP4 records are not made (no MP4 encoder at hand has a licence that fits this program's); "
           "give FILE.webm (VP9 video, which browsers, players and editors take), FILE.webp (animated), "
           "or a folder DIR/ (ending in '/') for PNG files";
  if (kind == RecordKind::UNKNOWN)
    return "--record: '" + o.record +
           "' has an unknown extension: give FILE.webp, FILE.webm, or a folder "
           "DIR/ (ending in '/') for PNG files";
  if (kind == RecordKind::FOLDER && (!t.quality.empty() || !t.record_fps.empty() || t.lossless))
    return "--quality, --lossless and --record-fps are for a WebP record, not for PNG files in '" + o.record + "'";
  if (kind == RecordKind::WEBM && (!t.quality.empty() || t.lossless))
    return "--quality and --lossless are for a WebP record, not for the VP9 video '" + o.record + "'";
  return {};
}

// The drift repeats only when the texture tiles, and the shapes only after
// whole rounds of them; otherwise a loop would jump.
std::string loop_settings(const RunOptions& o, const GivenTexts& t) {
  if (!o.loop) return {};
  if (!o.look.seamless)
    return "--loop needs --seamless: only clouds that tile drift back to where they began, "
           "so without it the loop would jump where it starts again";
  if (!t.evolve.empty()) {
    const float evolve = *real(t.evolve, 0, 16);
    if (evolve != std::floor(evolve))
      return "--loop needs a whole --evolve: only whole rounds of the shapes come back to the first "
             "frame's when the loop starts again, not " +
             t.evolve;
  }
  return {};
}

// The answer to the question, as the options give it.
void take_answer(const GivenTexts& t, RunOptions& o) {
  if (t.windowed) o.answer = platform::IDNO;
  if (t.fullscreen) o.answer = platform::IDYES;
}

// The sky: its seeds and the clouds' look; "" or why the size cannot be drawn.
std::string take_sky(const CLI::App& cli, const GivenTexts& t, RunOptions& o) {
  if (!t.seed.empty()) o.seed = static_cast<std::uint32_t>(*decimal(t.seed, 0, 4294967295LL));
  if (!t.cloud_size.empty()) o.look.size = static_cast<std::int32_t>(*decimal(t.cloud_size, 2, 8192));
  if (o.export_dir.empty() && (o.look.size & (o.look.size - 1)) != 0)
    return "--cloud-size: the clouds drawn need a power of two, not " + t.cloud_size;
  if (!t.roughness.empty()) o.look.roughness = *real(t.roughness, 0, 64);
  o.look.curve = cli.get_option("--coverage")->count() > 0 || cli.get_option("--sharpness")->count() > 0;
  if (!t.coverage.empty()) o.look.coverage = *real(t.coverage, 0, 1);
  if (!t.sharpness.empty()) o.look.sharpness = *real(t.sharpness, 0, 1);
  if (!t.rules.empty()) o.look.rules = static_cast<std::int32_t>(*decimal(t.rules, 1, 2));
  if (!t.shape_time.empty()) o.look.shape_time = *real(t.shape_time, 0, 1);
  if (!t.detail.empty()) o.look.detail = *real(t.detail, cloudgen::MIN_CLOUD_DETAIL, cloudgen::MAX_CLOUD_DETAIL);
  if (!t.cloud_scale.empty()) {
    o.look.cloud_scale = *cloud_scale_value(t.cloud_scale);
    if (o.look.cloud_scale > 1.0f && o.look.cloud_scale > static_cast<float>(o.look.size / 4))
      return "--cloud-scale " + t.cloud_scale + " needs a --cloud-size of at least " +
             std::to_string(static_cast<std::int32_t>(o.look.cloud_scale) * 4) + ", not " +
             std::to_string(o.look.size);
    if (!cloudgen::CLOUDSCALEFITS(o.look.size, o.look.cloud_scale))
      return "--cloud-scale " + t.cloud_scale + " needs a --cloud-size of 1024, 2048, 4096 or 8192, not " +
             std::to_string(o.look.size);
  }
  if (!t.colour.empty()) {
    const std::array<std::int32_t, 3> rgb = *hex_colour(t.colour);
    o.look.r = rgb[0];
    o.look.g = rgb[1];
    o.look.b = rgb[2];
  }
  if (!t.png_level.empty()) o.png_level = static_cast<std::int32_t>(*decimal(t.png_level, 0, 9));
  if (!t.cloud_seeds.empty()) o.cloud_seeds = *seed_triple(t.cloud_seeds);
  return {};
}

// The first frame's state and the view.
void take_start_state(const GivenTexts& t, RunOptions& o) {
  if (!t.blend.empty()) o.blend = static_cast<std::int32_t>(*decimal(t.blend, 0, 4));
  if (!t.texture.empty()) o.texture = static_cast<std::int32_t>(*decimal(t.texture, 0, 2));
  if (!t.thickness.empty()) o.thickness = *real(t.thickness, 0.5f, 4.0f);
  if (!t.angles.empty()) o.view_angles = *real_pair(t.angles, -VIEW_LIMIT, VIEW_LIMIT);
  if (!t.depth.empty()) o.depth = *real(t.depth, -VIEW_LIMIT, VIEW_LIMIT);
  if (!t.clock.empty()) o.clock = *real(t.clock, -1.0f, 0.0f);
  o.sky_view = t.view == "sky";
  if (!t.evolve.empty()) o.evolve = *real(t.evolve, 0, 16);
  if (!t.sun.empty()) {
    o.sun = true;
    std::tie(o.sun_light.azimuth, o.sun_light.elevation) = *sun_place(t.sun);
  }
  if (!t.sun_colour.empty()) {
    const std::array<std::int32_t, 3> rgb = *hex_colour(t.sun_colour);
    for (std::size_t k = 0; k < 3; ++k) o.sun_light.tint[k] = static_cast<std::uint8_t>(rgb[k]);
  }
}

// How the run goes: its frames, window size, benchmark and record.
void take_run(const GivenTexts& t, RunOptions& o) {
  if (!t.frames.empty()) o.frames = *decimal(t.frames, 1, 2147483647);
  if (!t.size.empty()) std::tie(o.size_w, o.size_h) = *window_size(t.size);
  if (!t.benchmark.empty()) {
    o.benchmark = *decimal(t.benchmark, 1, 2147483647);
    o.headless = true;
    o.frames = o.benchmark;
  }
  if (!t.quality.empty()) o.quality = static_cast<std::int32_t>(*decimal(t.quality, 0, 100));
  if (t.lossless) o.quality = -1;
  if (!t.record_fps.empty()) o.record_fps = static_cast<std::int32_t>(*decimal(t.record_fps, 1, 1000));
  if (o.headless) o.answer = platform::IDNO;
}

// A skybox's or panorama's sizes; "" or why they cannot be had.
std::string take_sky_outputs(const CLI::App& cli, const GivenTexts& t, RunOptions& o) {
  const bool sky_out = !o.skybox_dir.empty() || !o.panorama_dir.empty();
  const bool sized = cli.get_option("--skybox-size")->count() > 0;
  if (!sky_out && (sized || cli.get_option("--skybox-scene")->count() > 0))
    return std::string(sized ? "--skybox-size" : "--skybox-scene") +
           " is given only with --export-skybox or --export-panorama";
  if (!sky_out) return {};
  if (!t.panorama_width.empty()) o.panorama_width = static_cast<std::int32_t>(*decimal(t.panorama_width, 2, 65536));
  if (!o.panorama_dir.empty() && o.panorama_width == 0) o.panorama_width = 2048;
  if (!t.skybox_size.empty()) o.skybox_size = static_cast<std::int32_t>(*decimal(t.skybox_size, 1, 32768));
  // A face 90 degrees wide at the panorama's own resolution, unless given.
  if (o.skybox_size == 0) o.skybox_size = o.skybox_dir.empty() ? std::max(1, (o.panorama_width + 3) / 4) : 512;
  // Drawn headless, which answers the question too: a window of the user's
  // would ask it and be no larger than the screen.
  o.headless = true;
  o.answer = platform::IDNO;
  return {};
}

// What an export's files hold. A 1.1.0 export's recipe meant the texture's
// bytes by default and, with --straight-alpha, the look's own colour: it
// makes its files as then.
// "" or why the normal map's strength cannot be had: given with no normal
// maps to make, unless a recipe gave it (its maps left out by the formats
// given after it).
std::string take_cloud_form(const GivenTexts& t, bool from_recipe, bool old_recipe, const std::string& old_version,
                            RunOptions& o) {
  o.form.colour_given = !t.colour.empty();
  if (!t.formats.empty()) o.form.formats = *format_list(t.formats);
  if (!t.normal_strength.empty()) {
    if (!from_recipe && std::find(o.form.formats.begin(), o.form.formats.end(), "normal") == o.form.formats.end())
      return "--normal-strength is for normal maps: give --export-format with normal among its formats";
    o.form.normal_strength = *real(t.normal_strength, -MOST_NORMAL_STRENGTH, MOST_NORMAL_STRENGTH);
  }
  if (old_recipe && !o.export_dir.empty()) {
    o.form.old_recipe = true;
    o.form.old_version = old_version;
    if (!o.straight) o.form.as_uploaded = true;
    o.form.colour_given = true;
  }
  return {};
}

}  // namespace

ParsedOptions parse_options(int ARGC, const char* const* ARGV) {
  ParsedOptions parsed;
  RunOptions& o = parsed.options;
  GivenTexts t;
  CLI::App cli;
  add_options(cli, t, o);
  add_needs(cli);

  std::vector<std::string> args;
  bool from_recipe = false, old_recipe = false;
  std::string old_version;
  if (std::string why = with_recipes(cli, arguments(ARGC, ARGV), args, from_recipe, old_recipe, old_version);
      !why.empty())
    return refused("--recipe: " + why);
  if (from_recipe)
    for (CLI::Option* option : cli.get_options()) option->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
  if (std::string why = empty_value(cli, args); !why.empty()) return refused(why);
  if (std::optional<ParsedOptions> end = parse(cli, args)) return *end;

  for (const std::string& why : {given_apart(cli), record_settings(o, t), loop_settings(o, t)})
    if (!why.empty()) return refused(why);
  take_answer(t, o);
  if (std::string why = take_sky(cli, t, o); !why.empty()) return refused(why);
  take_start_state(t, o);
  take_run(t, o);
  if (std::string why = take_sky_outputs(cli, t, o); !why.empty()) return refused(why);
  if (std::string why = take_cloud_form(t, from_recipe, old_recipe, old_version, o); !why.empty())
    return refused(why);
  return parsed;
}

}  // namespace app
