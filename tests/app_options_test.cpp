// SPDX-License-Identifier: MIT
// The command line: the parser's results for good command lines, and every
// way a command line or its output path can be wrong, run against the real
// binary (exit code, message, no file left behind), with --version and the
// message of a machine with no display in the same table.
#include <gtest/gtest.h>
#include <CLI/CLI.hpp>

#include <array>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/run/options.hpp"
#include "platform/win32_types.hpp"
#include "support/run_program.hpp"

namespace {

using testsupport::EnvChanges;

// Puts a program name in front, since a parser reading an argv skips the first entry, and hands
// over pointers into the strings of args. Those strings must not change once argv is filled, and
// they are gone when this returns, so the result has to hold copies of whatever it keeps. The
// array has no closing null pointer: only the count tells where it ends.
app::ParsedOptions parse(std::vector<std::string> args) {
  args.insert(args.begin(), "clouds");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  return app::parse_options(static_cast<int>(argv.size()), argv.data());
}

// The state of a run nobody has configured. An exit code of -1 means the line was accepted and the
// program goes on, while a refused line gives 2. The zeros stand for things not chosen: no answer
// yet to the full screen question, no limit on frames, no window size.
TEST(Options, NoOptionAsksAndRunsUntilEscape) {
  const app::ParsedOptions p = parse({});
  EXPECT_EQ(p.exit_code, -1);
  EXPECT_EQ(p.options.answer, 0);
  EXPECT_EQ(p.options.frames, 0);
  // The seed is an optional and not a number with a special value, because each 32-bit value, 0
  // included, is a seed a user may ask for.
  EXPECT_FALSE(p.options.seed.has_value());
  EXPECT_FALSE(p.options.headless || p.options.look.seamless || p.options.verbose || p.options.fps);
  EXPECT_TRUE(p.options.export_dir.empty() && p.options.screenshot.empty());
  EXPECT_EQ(p.options.size_w, 0);
  EXPECT_TRUE(p.out.empty() && p.err.empty());
}

// Whatever a caller hands in gives an answer, never a crash or an exception.
TEST(Options, AnyArgumentVectorIsTaken) {
  // With a count of 0 there is not even a program name, and the pointer is null, so the parser may
  // not touch argv before it has looked at the count.
  EXPECT_EQ(app::parse_options(0, nullptr).exit_code, -1);
  const char* only_name[] = {"clouds"};
  EXPECT_EQ(app::parse_options(1, only_name).exit_code, -1);
  const char* with_null[] = {"clouds", nullptr};
  // A null pointer inside the counted range is refused as a bad argument; it is neither read as a
  // string nor taken as the end of the line.
  EXPECT_EQ(app::parse_options(2, with_null).exit_code, 2);
  // More digits than a 64-bit integer can hold: the number has to be refused, not wrapped or cut
  // to the largest value that fits.
  EXPECT_EQ(parse({"--frames", "99999999999999999999999"}).exit_code, 2);
  EXPECT_EQ(parse({"--size", "x"}).exit_code, 2);
  // The width is good here, but nothing follows the x, so a parser that stops after the first
  // number would let it pass.
  EXPECT_EQ(parse({"--size", "64x"}).exit_code, 2);
  EXPECT_EQ(parse({"--frames", "1", "--frames", "2"}).exit_code, 2);
  // The bare end-of-options mark with nothing after it is a valid line, the same as no option at
  // all.
  EXPECT_EQ(parse({"--"}).exit_code, -1);
}

TEST(Options, LookAndStartOptionsReachTheRun) {
  // One accepted command line and a predicate over the options it yields. A predicate lets a row
  // check just the fields it is about, including fields that must have stayed untouched, such as
  // the cover curve being off when only the roughness is given.
  struct ParsedOption {
    std::vector<std::string> args;
    std::function<bool(const app::RunOptions&)> holds;
  };
  using O = app::RunOptions;
  // Several rows sit right on a limit that the binary's table further down crosses. A cloud scale
  // may be at most a quarter of the texture's side, so 16 goes with a size of 64 (64 / 4 = 16)
  // while 32 is refused there, and a scale of 0.5 is first accepted at a size of 1024. When a
  // limit moves, both tables have to move with it.
  const ParsedOption cases[] = {
      {{"--roughness", "12.5"}, [](const O& o) { return o.look.roughness == 12.5f && !o.look.curve; }},
      {{"--roughness", "0"}, [](const O& o) { return o.look.roughness == 0.0f; }},
      // Either value of the cover curve turns it on; the other keeps its default.
      {{"--coverage", "0.25"},
       [](const O& o) { return o.look.curve && o.look.coverage == 0.25f && o.look.sharpness == 0.96f; }},
      {{"--sharpness", "1e-1"},
       [](const O& o) { return o.look.curve && o.look.coverage == 0.5f && o.look.sharpness == 0.1f; }},
      {{"--cloud-color", "Ff8000"}, [](const O& o) { return o.look.r == 255 && o.look.g == 128 && o.look.b == 0; }},
      {{"--cloud-size", "2048"}, [](const O& o) { return o.look.size == 2048; }},
      {{"--cloud-scale", "8", "--detail", "0.25"},
       [](const O& o) { return o.look.cloud_scale == 8.0f && o.look.detail == 0.25f; }},
      {{"--cloud-scale", "16", "--cloud-size", "64"}, [](const O& o) { return o.look.cloud_scale == 16.0f; }},
      {{"--cloud-scale", "0.5", "--cloud-size", "1024"}, [](const O& o) { return o.look.cloud_scale == 0.5f; }},
      {{"--rules", "1"}, [](const O& o) { return o.look.rules == 1; }},
      {{"--evolve", "2.5", "--shape-time", "0.25"},
       [](const O& o) { return o.evolve == 2.5f && o.look.shape_time == 0.25f; }},
      {{"--record", "r.webp", "--loop", "--seamless", "--evolve", "3"},
       [](const O& o) { return o.evolve == 3.0f; }},
      {{"--seamless"},
       [](const O& o) { return o.look.rules == 2 && o.look.cloud_scale == 1.0f && o.look.detail == 1.0f; }},
      {{"--export-clouds", "d", "--cloud-size", "300", "--straight-alpha"},
       [](const O& o) { return o.look.size == 300 && o.straight && !o.form.as_uploaded; }},
      {{"--export-clouds", "d", "--as-uploaded", "--export-format=rgba"},
       [](const O& o) {
         // The export form records whether a colour was given apart from the colour itself, so an
         // export as uploaded, which gives none, must leave that flag off. The formats are a list,
         // even when a single one is named.
         return o.form.as_uploaded && !o.form.colour_given && o.form.formats == std::vector<std::string>{"rgba"};
       }},
      {{"--export-clouds", "d", "--cloud-color", "969696"},
       [](const O& o) { return o.form.colour_given && !o.form.as_uploaded && !o.form.old_recipe; }},
      {{"--png-level", "0"}, [](const O& o) { return o.png_level == 0; }},
      {{"--cloud-seeds", "1,0,4294967295"},
       [](const O& o) {
         // The three seeds must arrive in the order typed. They include 0 and 4294967295, the two
         // ends of the 32-bit range, so neither end can serve as a mark for a missing seed.
         return o.cloud_seeds == std::array<std::uint32_t, 3>{1, 0, 4294967295u};
       }},
      {{"--blend", "4", "--texture", "0", "--thickness", "0.75"},
       [](const O& o) { return o.blend == 4 && o.texture == 0 && o.thickness == 0.75f; }},
      {{"--view-angles=-12.5,7", "--depth=-3.25", "--cloud-clock=-0.0025"},
       [](const O& o) {
         // Exact comparison works because both sides are the float nearest to the same decimal
         // text. The negative values also show that a minus sign after the '=' belongs to the
         // value and does not start another option.
         return o.view_angles == std::pair{-12.5f, 7.0f} && o.depth == -3.25f && o.clock == -0.0025f;
       }},
      // Without any of them the run is the classic one.
      {{},
       [](const O& o) {
         // Comparing the whole look with a default one also covers look fields added later,
         // provided its equality takes them in. The PNG level uses -1 for not given, since 0 is a
         // level of its own; the start options are optionals for the same reason, as blend 0 and
         // texture 0 are real choices.
         return o.look == app::CloudLook{} && !o.straight && !o.form.as_uploaded && !o.form.colour_given &&
                !o.form.old_recipe && o.form.formats == std::vector<std::string>{"rgba"} && o.png_level == -1 &&
                !o.cloud_seeds && !o.blend && !o.texture && !o.thickness && !o.view_angles && !o.depth && !o.clock;
       }},
  };
  // The arguments are joined into one text just for the trace, so that a failure names the command
  // line it came from.
  for (const ParsedOption& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const app::ParsedOptions p = parse(c.args);
    // An assertion and not an expectation: the options of a refused line say nothing about the
    // predicate, so the test stops here and shows the parser's message.
    ASSERT_EQ(p.exit_code, -1) << p.err;
    EXPECT_TRUE(c.holds(p.options));
  }
}

// Checks the plain run options in groups that may be given together: a headless run, an export, a
// benchmark and several records. They need separate lines because, for example, an export refuses
// the window options.
TEST(Options, ValuesReachTheRun) {
  const app::ParsedOptions p = parse({"--seed", "4294967295", "--headless", "--frames=7", "--size", "1024x768",
                                      "--screenshot", "a.png", "--seamless", "--verbose", "--fps"});
  ASSERT_EQ(p.exit_code, -1) << p.err;
  // Compared with an optional, a plain number is equal only if the optional holds a value, so this
  // fails for a lost seed as well as for a wrong one. The value is the largest seed accepted; one
  // more is refused.
  EXPECT_EQ(p.options.seed, 4294967295u);
  EXPECT_TRUE(p.options.headless);
  EXPECT_EQ(p.options.answer, platform::IDNO);  // headless is the windowed answer
  EXPECT_EQ(p.options.frames, 7);
  EXPECT_EQ(p.options.size_w, 1024);
  EXPECT_EQ(p.options.size_h, 768);
  EXPECT_EQ(p.options.screenshot, "a.png");
  EXPECT_TRUE(p.options.look.seamless && p.options.verbose && p.options.fps);

  const app::ParsedOptions e = parse({"--export-clouds", "out", "--cloud-size", "2", "--seed", "0"});
  ASSERT_EQ(e.exit_code, -1) << e.err;
  EXPECT_EQ(e.options.export_dir, "out");
  EXPECT_EQ(e.options.look.size, 2);
  // Seed 0 must come through as a seed that was given, not as the absence of one.
  EXPECT_EQ(e.options.seed, 0u);
  EXPECT_EQ(parse({"--export-clouds", "out"}).options.look.size, 256);

  // A benchmark is a headless run of that many frames; "010" is ten.
  const app::ParsedOptions b = parse({"--benchmark", "010"});
  // Read as octal, \"010\" would give 8 frames, and the two checks for 10 below would fail. The
  // count has to reach both benchmark and frames.
  ASSERT_EQ(b.exit_code, -1) << b.err;
  EXPECT_EQ(b.options.benchmark, 10);
  EXPECT_EQ(b.options.frames, 10);
  EXPECT_TRUE(b.options.headless);
  EXPECT_EQ(parse({"--fullscreen"}).options.answer, platform::IDYES);
  EXPECT_EQ(parse({"--windowed"}).options.answer, platform::IDNO);

  // A record: lossy at the measured quality and 30 frames a second unless
  // told; --lossless exact; a loop of seamless clouds.
  const app::ParsedOptions r = parse({"--record", "a.WEBP", "--seamless", "--loop", "--view", "sky"});
  // The extension is recognised whatever its case, but the name itself is kept exactly as typed,
  // since it becomes the name of a file.
  ASSERT_EQ(r.exit_code, -1) << r.err;
  EXPECT_EQ(r.options.record, "a.WEBP");
  EXPECT_EQ(r.options.quality, app::DEFAULT_RECORD_QUALITY);
  // Lossless shares the quality field, as -1, which lies outside the 0 to 100 a user can give and
  // so cannot be mistaken for a chosen quality.
  EXPECT_EQ(parse({"--record", "a.webp", "--lossless"}).options.quality, -1);
  EXPECT_EQ(r.options.record_fps, 30);
  EXPECT_TRUE(r.options.loop && r.options.sky_view);
  const app::ParsedOptions q =
      parse({"--record", "a.webp", "--quality", "0", "--record-fps", "60", "--view", "scene"});
  ASSERT_EQ(q.exit_code, -1) << q.err;
  // Quality 0 is the lowest lossy setting, not a missing one, so it must not fall back to the
  // default quality.
  EXPECT_EQ(q.options.quality, 0);
  EXPECT_EQ(q.options.record_fps, 60);
  EXPECT_FALSE(q.options.loop || q.options.sky_view);
  // A name ending in a slash asks for a folder of PNG frames instead of one file, so the slash has
  // to survive parsing.
  EXPECT_EQ(parse({"--record", "frames/"}).options.record, "frames/");
}

// Options after a recipe override it, the sky's seed too, given either way:
// a --seed or --cloud-seeds drops the seed given before it by another part of
// the command line (the recipe, or the line before it).
TEST(Options, OptionsAroundARecipeOverrideItsSeed) {
  testsupport::TempDir dir;
  const std::string seed = dir / "seed.png", seeds = dir / "seeds.png";
  // Two pictures carry the two ways of seeding: one holds a single seed, the other three seeds.
  // The seed values differ, so the results below tell which source won. These are assertions
  // because the cases cannot be judged without both files.
  ASSERT_EQ(testsupport::write_recipe_picture(seed, "clouds 1.0 --size 320x240 --seed 3 --seamless"), "");
  ASSERT_EQ(testsupport::write_recipe_picture(seeds, "clouds 1.0 --cloud-seeds 5,6,7 --view sky"), "");
  using Seeds = std::array<std::uint32_t, 3>;
  // What a line must leave behind. Exactly one of the two seed fields is set in each case, since a
  // sky is seeded either way but not both.
  struct Case {
    std::vector<std::string> args;
    std::optional<std::uint32_t> seed;
    std::optional<Seeds> seeds;
  };
  // Reading a line from left to right, the last part that gives a seed decides, and it clears the
  // other kind too. With the line \"--seed=4 --recipe seeds\" the 4 is dropped and 5,6,7 remain;
  // with both recipes and then \"--seed 8\", the 8 replaces the 3 of the second recipe, which had
  // already replaced 5,6,7.
  const Case cases[] = {
      {{"--recipe", seed}, 3, std::nullopt},
      {{"--recipe", seed, "--cloud-seeds", "1,2,3"}, std::nullopt, Seeds{1, 2, 3}},
      {{"--recipe=" + seed, "--cloud-seeds=1,2,3"}, std::nullopt, Seeds{1, 2, 3}},
      {{"--recipe", seeds, "--seed", "9"}, 9, std::nullopt},
      {{"--recipe", seeds, "--cloud-seeds", "1,2,3"}, std::nullopt, Seeds{1, 2, 3}},
      // The recipe overrides what comes before it.
      {{"--cloud-seeds", "1,2,3", "--recipe", seed}, 3, std::nullopt},
      {{"--seed=4", "--recipe", seeds}, std::nullopt, Seeds{5, 6, 7}},
      {{"--recipe", seed, "--recipe", seeds}, std::nullopt, Seeds{5, 6, 7}},
      {{"--recipe", seeds, "--recipe", seed, "--seed", "8"}, 8, std::nullopt},
      // A value that only looks like a seed option is kept as the value it is.
      {{"--save-dir", "--seed", "--recipe", seeds}, std::nullopt, Seeds{5, 6, 7}},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    const app::ParsedOptions p = parse(c.args);
    ASSERT_EQ(p.exit_code, -1) << p.err;
    // Both fields are checked in each case, so a seed that was overridden but left standing beside
    // the new one is caught as well.
    EXPECT_EQ(p.options.seed, c.seed);
    EXPECT_EQ(p.options.cloud_seeds, c.seeds);
  }
  // The rest of the recipe still holds, and options after it override it.
  const app::ParsedOptions p = parse({"--recipe", seed, "--cloud-seeds", "1,2,3", "--size", "640x480"});
  // Dropping the recipe's seed must not drop its neighbours: seamless still comes from the
  // picture, while its 320x240 gives way to the 640x480 typed after it.
  EXPECT_TRUE(p.options.look.seamless);
  EXPECT_EQ(p.options.size_w, 640);
  EXPECT_EQ(parse({"--save-dir", "--seed", "--recipe", seeds}).options.save_dir, "--seed");
  // Both seeds given by the same part of the line are still one too many.
  const app::ParsedOptions both = parse({"--recipe", seed, "--seed", "1", "--cloud-seeds", "1,2,3"});
  EXPECT_EQ(both.exit_code, 2);
  EXPECT_NE(both.err.find("--seed and --cloud-seeds cannot be given together"), std::string::npos) << both.err;
}

// Options that cannot be given together are named in the order --help lists
// them, whatever the order they were given in and wherever the parser's
// objects lie in memory: here the blocks the parser's options are made in are
// handed out first, last, or with gaps.
TEST(Options, OptionsGivenApartAreNamedTheSameEveryTime) {
  // A line with more than one clash in it, and the single pair that the first line of the message
  // must name.
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  // The second case shows the choice being made: --fullscreen clashes with --headless as well as
  // with --export-clouds, yet the pair to be named is --fullscreen and --export-clouds. Changing
  // the order of the options in --help can therefore change the expected texts here.
  const Case cases[] = {
      {{"--record", "x.webp", "--screenshot", "a.png", "--size", "100x100", "--blend", "1", "--frames", "3",
        "--export-clouds", "d"},
       "clouds: --frames and --export-clouds cannot be given together\n"},
      {{"--export-clouds", "d", "--benchmark", "3", "--headless", "--size", "100x100", "--fullscreen"},
       "clouds: --fullscreen and --export-clouds cannot be given together\n"},
      {{"--fullscreen", "--seamless", "--record", "a.webp", "--frames", "2", "--loop", "--benchmark", "3"},
       "clouds: --fullscreen and --benchmark cannot be given together\n"},
      {{"--view-angles=1,1", "--cloud-clock=0", "--texture", "1", "--export-clouds", "d", "--blend", "1",
        "--depth=1"},
       "clouds: --export-clouds and --blend cannot be given together\n"},
  };
  // The ways of preparing the heap before parsing. An order taken from the addresses of the
  // parser's objects would come out differently between them, while an order taken from the list
  // of options stays the same.
  enum class Memory { AS_IT_COMES, FREED_FIRST_TO_LAST, FREED_LAST_TO_FIRST, FREED_WITH_GAPS };
  for (const Memory memory :
       {Memory::AS_IT_COMES, Memory::FREED_FIRST_TO_LAST, Memory::FREED_LAST_TO_FIRST, Memory::FREED_WITH_GAPS}) {
    SCOPED_TRACE("memory arranged " + std::to_string(static_cast<int>(memory)));
    // Declared inside the loop, so each arrangement starts with its own blocks and gives back
    // those still held before the next one begins.
    std::vector<std::unique_ptr<std::byte[]>> blocks;
    // The blocks have the size of the parser's own option objects, so an allocator that reuses
    // freed blocks by size is likely to place the options in them. In the first arrangement all 96
    // stay held, and the options must lie elsewhere.
    for (int i = 0; i < 96; ++i) blocks.push_back(std::make_unique<std::byte[]>(sizeof(CLI::Option)));
    if (memory == Memory::FREED_FIRST_TO_LAST)
      for (auto& block : blocks) block.reset();
    if (memory == Memory::FREED_LAST_TO_FIRST)
      for (auto block = blocks.rbegin(); block != blocks.rend(); ++block) block->reset();
    // Frees every second block, 48 of the 96; the others stay held through the parsing and keep
    // the freed ones from merging into one stretch.
    if (memory == Memory::FREED_WITH_GAPS)
      for (std::size_t i = 0; i < blocks.size(); i += 2) blocks[i].reset();
    for (const Case& c : cases) {
      const app::ParsedOptions p = parse(c.args);
      EXPECT_EQ(p.exit_code, 2);
      // Cuts out the first line with its newline, leaving any further hint aside. If the message
      // has no newline, find gives npos, adding 1 wraps to 0, and the empty text that results
      // fails the comparison.
      EXPECT_EQ(p.err.substr(0, p.err.find('\n') + 1), c.says);
    }
  }
}

// One command line run by the real binary and what must come of it.
struct CommandLineOutcome {
  // The row's name, shown in the trace when a check fails.
  const char* what;
  std::vector<std::string> args;  // "{dir}" stands for a fresh folder, "{file}" for a plain file in it
  // The rows use 2 for a command line refused as wrong, 1 for a good line whose run could not be
  // carried out, such as an output path that cannot be written or a display that cannot be opened,
  // and 0 for --help and --version.
  int code;
  const char* stream;  // "out" or "err": where the message goes
  std::vector<std::string> says;  // texts the message holds
  // Changes to the environment for this one run. The default lets most rows stop after the
  // expected texts; a row that needs the next field but no changes writes {} here.
  EnvChanges env = {};
  // Texts that must not appear on the error stream, such as the parser library's own wording where
  // the program puts its own in place of it.
  std::vector<std::string> not_said = {};
};

const std::vector<CommandLineOutcome>& command_line_outcomes() {
  // Built once, on the first call, and handed out by reference. A new row must leave the fresh
  // folder as it was, since that is checked after each run, and should ask for a short run if its
  // line is accepted. Numeric rows are best placed just past the limit, as with 4294967296 for a
  // seed or 63 for a window's width, so that a limit off by one shows.
  static const std::vector<CommandLineOutcome> table = {
      {"unknown option", {"--bogus"}, 2, "err", {"clouds: ", "--bogus", "Try 'clouds --help'"}},
      {"a stray word", {"fast"}, 2, "err", {"clouds: ", "'fast' is not an option"}},
      {"missing value", {"--seed"}, 2, "err", {"clouds: ", "--seed needs a value"}, {}, {"required"}},
      {"missing value at the end", {"--headless", "--screenshot"}, 2, "err", {"--screenshot"}},
      {"non-number", {"--frames", "12x"}, 2, "err", {"--frames", "whole number", "12x"}},
      {"hexadecimal", {"--seed", "0x10"}, 2, "err", {"--seed", "0x10"}},
      {"negative", {"--frames", "-3"}, 2, "err", {"--frames", "-3"}},
      {"seed out of range", {"--seed", "4294967296"}, 2, "err", {"--seed", "0 to 4294967295"}},
      {"cloud size out of range",
       {"--export-clouds", "{dir}", "--cloud-size", "8193"},
       2,
       "err",
       {"--cloud-size", "2 to 8192"}},
      {"cloud size of 1", {"--export-clouds", "{dir}", "--cloud-size", "1"}, 2, "err", {"--cloud-size"}},
      {"window too small", {"--size", "63x600"}, 2, "err", {"--size", "64 to 8192"}},
      {"window size without x", {"--size", "800"}, 2, "err", {"--size", "WIDTHxHEIGHT"}},
      {"headless window too large", {"--headless", "--size", "8193x64"}, 2, "err", {"--size"}},
      {"--frames 0", {"--frames", "0"}, 2, "err", {"--frames", "1 to 2147483647", "'0'"}},
      {"--benchmark 0", {"--benchmark", "0"}, 2, "err", {"--benchmark"}},
      {"windowed and full screen", {"--windowed", "--fullscreen"}, 2, "err", {"--windowed", "--fullscreen"}},
      {"headless and full screen", {"--headless", "--fullscreen"}, 2, "err", {"--headless"}},
      {"drawn cloud size not a power of two", {"--cloud-size", "96"}, 2, "err", {"--cloud-size", "power of two"}},
      {"roughness out of range", {"--roughness", "64.5"}, 2, "err", {"--roughness", "0 to 64"}},
      {"coverage out of range", {"--coverage", "1.2"}, 2, "err", {"--coverage", "0 to 1"}},
      {"cloud scale not a power of two",
       {"--cloud-scale", "3"},
       2,
       "err",
       {"--cloud-scale", "power of two", "'3'"}},
      {"cloud scale past 64", {"--cloud-scale", "128"}, 2, "err", {"--cloud-scale", "power of two"}},
      {"half the cloud scale on a small texture",
       {"--cloud-scale", "0.5", "--cloud-size", "512"},
       2,
       "err",
       {"--cloud-scale 0.5", "--cloud-size of 1024, 2048, 4096 or 8192, not 512"}},
      {"half the cloud scale at the default size",
       {"--cloud-scale", "0.5"},
       2,
       "err",
       {"--cloud-scale 0.5", "not 256"}},
      {"a quarter of the cloud scale",
       {"--cloud-scale", "0.25", "--cloud-size", "4096"},
       2,
       "err",
       {"--cloud-scale", "0.5 or a power of two", "'0.25'"}},
      {"cloud scale past a quarter of the size",
       {"--cloud-scale", "32", "--cloud-size", "64"},
       2,
       "err",
       {"--cloud-scale 32", "--cloud-size of at least 128"}},
      {"detail out of range", {"--detail", "2.5"}, 2, "err", {"--detail", "0 to 2"}},
      {"rules unknown", {"--rules", "3"}, 2, "err", {"--rules", "1 to 2"}},
      {"evolve too fast", {"--evolve", "17"}, 2, "err", {"--evolve", "0 to 16"}},
      {"a loop of part of a round of shapes",
       {"--record", "r.webp", "--loop", "--seamless", "--evolve", "1.5"},
       2,
       "err",
       {"--loop", "whole --evolve", "1.5"}},
      {"shape time of a whole round", {"--shape-time", "1"}, 2, "err", {"--shape-time", "below 1"}},
      {"evolving export", {"--export-clouds", "d", "--evolve", "1"}, 2, "err", {"--export-clouds", "--evolve"}},
      {"sharpness not a number", {"--sharpness", "soft"}, 2, "err", {"--sharpness", "soft"}},
      {"sharpness infinite", {"--sharpness", "inf"}, 2, "err", {"--sharpness"}},
      {"colour not hex", {"--cloud-color", "12345G"}, 2, "err", {"--cloud-color", "RRGGBB"}},
      {"colour too short", {"--cloud-color", "fff"}, 2, "err", {"--cloud-color"}},
      {"png level out of range", {"--png-level", "10"}, 2, "err", {"--png-level", "0 to 9"}},
      {"blend out of range", {"--blend", "5"}, 2, "err", {"--blend", "0 to 4"}},
      {"texture out of range", {"--texture", "3"}, 2, "err", {"--texture", "0 to 2"}},
      {"thickness out of range", {"--thickness", "4.25"}, 2, "err", {"--thickness", "0.5 to 4"}},
      {"view angles without a comma", {"--view-angles", "10"}, 2, "err", {"--view-angles", "X,Y"}},
      {"cloud clock of -1", {"--cloud-clock=-1"}, 2, "err", {"--cloud-clock", "above -1"}},
      {"two seeds for the clouds", {"--seed", "1", "--cloud-seeds", "1,2,3"}, 2, "err", {"--seed"}},
      {"cloud seeds not three", {"--cloud-seeds", "1,2"}, 2, "err", {"--cloud-seeds"}},
      {"straight alpha without export", {"--straight-alpha"}, 2, "err", {"--straight-alpha", "--export-clouds"}},
      {"as uploaded without export", {"--as-uploaded"}, 2, "err", {"--as-uploaded", "--export-clouds"}},
      {"as uploaded and straight",
       {"--export-clouds", "{dir}", "--as-uploaded", "--straight-alpha"},
       2,
       "err",
       {"--as-uploaded", "--straight-alpha", "cannot be given together"}},
      {"unknown export format",
       {"--export-clouds", "{dir}", "--export-format", "rgba,tiff"},
       2,
       "err",
       {"--export-format", "rgba,tiff", "one or more of rgba"}},
      {"export format twice",
       {"--export-clouds", "{dir}", "--export-format", "rgba,rgba"},
       2,
       "err",
       {"--export-format", "each once"}},
      {"empty export format", {"--export-clouds", "{dir}", "--export-format", ","}, 2, "err", {"--export-format"}},
      {"export format without export",
       {"--export-format", "rgba"},
       2,
       "err",
       {"--export-format", "--export-clouds"}},
      {"normal strength out of range",
       {"--export-clouds", "{dir}", "--export-format", "rgba,normal", "--normal-strength=-1001"},
       2,
       "err",
       {"--normal-strength", "-1000 to 1000"}},
      {"normal strength without normal maps",
       {"--export-clouds", "{dir}", "--normal-strength", "4"},
       2,
       "err",
       {"--normal-strength is for normal maps"}},
      {"normal strength without export",
       {"--normal-strength", "4"},
       2,
       "err",
       {"--normal-strength", "--export-clouds"}},
      {"export with a start state", {"--export-clouds", "{dir}", "--blend", "1"}, 2, "err", {"--blend"}},
      {"recipe of a missing file",
       {"--recipe", "{dir}/none.png"},
       2,
       "err",
       {"--recipe", "{dir}/none.png", "No such file"}},
      {"recipe of a file that is not a PNG", {"--recipe", "{file}"}, 2, "err", {"--recipe", "not a PNG file"}},
      {"recipe of a PNG without one",
       {"--recipe={src}/docs/screenshot.png"},
       2,
       "err",
       {"--recipe", "holds no clouds-recipe"}},
      {"export with a window option",
       {"--export-clouds", "{dir}", "--frames", "3"},
       2,
       "err",
       {"--export-clouds", "--frames"}},
      {"empty export folder", {"--export-clouds", ""}, 2, "err", {"--export-clouds"}},
      {"export below a plain file",
       {"--export-clouds", "{file}/clouds"},
       1,
       "err",
       {"clouds: ", "cannot make the folder", "{file}/clouds"}},
      {"screenshot below a plain file",
       {"--headless", "--frames", "1", "--screenshot", "{file}/shot.png"},
       1,
       "err",
       {"clouds: ", "screenshot", "{file}"}},
      {"screenshot in a missing folder",
       {"--headless", "--frames", "1", "--screenshot", "{dir}/no/shot.png"},
       1,
       "err",
       {"{dir}/no", "No such file or directory"}},
      {"screenshot named as a folder",
       {"--headless", "--frames", "1", "--screenshot", "{dir}/"},
       2,
       "err",
       {"--screenshot", "ending in .png"}},
      {"screenshot not named .png",
       {"--headless", "--frames", "1", "--screenshot", "{dir}/shot.jpg"},
       2,
       "err",
       {"--screenshot", "ending in .png", "shot.jpg"}},
      {"nothing after '='",
       {"--export-clouds=", "--seed", "1"},
       2,
       "err",
       {"--export-clouds= has nothing after the '='"},
       {},
       {"not expected"}},
      {"an option given twice",
       {"--frames", "1", "--seed", "2", "--frames", "3"},
       2,
       "err",
       {"--frames is given more than once"},
       {},
       {"At Most"}},
      {"a misspelt option",
       {"--headless", "--frame", "3"},
       2,
       "err",
       {"unknown option '--frame'; did you mean --frames?"},
       {},
       {"not expected"}},
      {"loop without --seamless",
       {"--headless", "--loop", "--record", "{dir}/a.webp"},
       2,
       "err",
       {"--loop needs --seamless", "jump"}},
      {"loop with --frames",
       {"--seamless", "--loop", "--frames", "5", "--record", "{dir}/a.webp"},
       2,
       "err",
       {"--loop", "--frames"}},
      {"loop without a record", {"--seamless", "--loop"}, 2, "err", {"--loop", "--record"}},
      {"record of an unknown kind",
       {"--headless", "--record", "{dir}/a.gif"},
       2,
       "err",
       {"{dir}/a.gif", "unknown extension", "FILE.webp", "DIR/"}},
      {"record named only .webp", {"--headless", "--record", "{dir}/.webp"}, 2, "err", {"unknown extension"}},
      {"record as MP4",
       {"--headless", "--record", "{dir}/loop.MP4"},
       2,
       "err",
       {"{dir}/loop.MP4", "MP4 records are not made", "FILE.webm", "FILE.webp", "DIR/"}},
      {"quality without a record", {"--quality", "50"}, 2, "err", {"--quality", "--record"}},
      {"quality out of range",
       {"--record", "{dir}/a.webp", "--quality", "101"},
       2,
       "err",
       {"--quality", "0 to 100"}},
      {"record frame rate 0",
       {"--record", "{dir}/a.webp", "--record-fps", "0"},
       2,
       "err",
       {"--record-fps", "1 to 1000"}},
      {"quality for a WebM video",
       {"--record", "{dir}/a.webm", "--quality", "50"},
       2,
       "err",
       {"--quality", "WebP record", "a.webm"}},
      {"quality and lossless",
       {"--record", "{dir}/a.webp", "--quality", "50", "--lossless"},
       2,
       "err",
       {"--quality", "--lossless", "cannot be given together"}},
      {"lossless without a record", {"--lossless"}, 2, "err", {"--lossless", "--record"}},
      {"lossless for PNG frames", {"--record", "{dir}/f/", "--lossless"}, 2, "err", {"--lossless", "PNG files"}},
      {"quality for PNG frames",
       {"--record", "{dir}/f/", "--quality", "50"},
       2,
       "err",
       {"--quality", "WebP", "{dir}/f/"}},
      {"unknown view", {"--view", "up"}, 2, "err", {"--view", "up"}},
      {"export and record",
       {"--export-clouds", "{dir}", "--record", "{dir}/a.webp"},
       2,
       "err",
       {"--export-clouds", "--record"}},
      {"record below a plain file",
       {"--headless", "--frames", "1", "--record", "{file}/a.webp"},
       1,
       "err",
       {"clouds: ", "cannot record", "{file}"}},
      {"record in a missing folder",
       {"--headless", "--frames", "1", "--record", "{dir}/no/a.webp"},
       1,
       "err",
       {"{dir}/no", "No such file or directory"}},
      {"frames below a plain file",
       {"--headless", "--frames", "1", "--record", "{file}/frames/"},
       1,
       "err",
       {"cannot record", "cannot make the folder", "{file}/frames/"}},
      {"--version", {"--version"}, 0, "out", {"clouds 2."}},
      {"--help",
       {"--help"},
       0,
       "out",
       {"usage: clouds", "--seed", "--export-clouds", "--headless", "--record", "--loop", "--view"}},
      {"no display",
       {"--frames", "1"},
       1,
       "err",
       {"no display could be opened", "DISPLAY is not set", "DISPLAY=", "--headless --frames 100"},
       testsupport::no_display(),
       {"XDG_RUNTIME_DIR", "Impossibile"}},
      {"a display that does not answer",
       {"--windowed", "--frames", "1"},
       1,
       "err",
       {"no X server answers at DISPLAY=:97", "--headless"},
       {{"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}},
       {"XDG_RUNTIME_DIR"}},
  };
  return table;
}

// Works on its own copy of the text and is used for both the arguments and the expected messages,
// so a message that quotes a path is compared with the real path. For example, \"{file}/a.webp\"
// becomes the folder's path followed by \"/plain/a.webp\".
std::string filled(std::string text, const testsupport::TempDir& dir) {
  for (const auto& [key, value] : {std::pair<std::string, std::string>{"{dir}", dir.path()},
                                   std::pair<std::string, std::string>{"{file}", dir / "plain"},
                                   std::pair<std::string, std::string>{"{src}", CLOUDS_SOURCE_DIR}}) {
    // The search starts again from the front after each replacement and ends when the key is gone,
    // so several uses in one text are all filled. This relies on no value containing its own key,
    // as the loop would otherwise never end.
    for (std::size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  }
  return text;
}

// Runs the program itself as a separate process, which covers what the parser alone cannot show:
// the real exit code, which stream the message goes to, and what is left on disk.
TEST(OptionsBinary, EachBadCommandLineEndsWithItsCodeAndSaysWhy) {
  for (const CommandLineOutcome& c : command_line_outcomes()) {
    SCOPED_TRACE(c.what);
    // A new folder for each row, so that nothing one run leaves can hide or cause a failure in the
    // next.
    testsupport::TempDir dir;
    // The temporary stream is destroyed at the end of this statement, which writes out and closes
    // the file before the program starts. The file serves both as an obstacle where a folder is
    // needed and as a recipe that is not a PNG.
    std::ofstream(dir / "plain") << "not a folder";
    std::vector<std::string> args;
    for (const auto& a : c.args) args.push_back(filled(a, dir));
    const testsupport::Finished r = testsupport::run_clouds(args, c.env);
    EXPECT_EQ(r.code, c.code) << "stderr: " << r.err;
    // Made into a string so that the texts are compared and not two pointers. Any stream name
    // other than \"out\" selects the error stream.
    const std::string& message = std::string(c.stream) == "out" ? r.out : r.err;
    for (const auto& text : c.says)
      EXPECT_NE(message.find(filled(text, dir)), std::string::npos)
          << "'" << filled(text, dir) << "' not in: " << message;
    // Looked for on the error stream whatever stream the row names, and taken literally:
    // placeholders are not filled in here.
    for (const auto& text : c.not_said) EXPECT_EQ(r.err.find(text), std::string::npos) << r.err;
    // Nothing half-written: the folder holds only what the case put there.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"plain"});
    // A refused command line must write nothing to standard output, so that whatever reads that
    // output is not handed an error message as data. Runs that end with 1 are not held to this.
    if (c.code == 2) {
      EXPECT_TRUE(r.out.empty()) << r.out;
    }
  }
}

}  // namespace
