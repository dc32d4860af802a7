// SPDX-License-Identifier: MIT
// Records of the real binary: a seamless loop as an animated WebP (decoded
// with libwebp: 400 frames of the size asked, each unlike the one before, and
// the same frames as the demo draws in this process, where the frame after
// the last is drawn again equal to the first), numbered PNG files equal to
// the screenshots of the same frames and carrying the same recipes, the sky view, a record ended by a
// signal, and the progress line a terminal gets.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "app/demo/app_state.hpp"
#include "app/demo/frame.hpp"
#include "app/demo/recipe.hpp"
#include "app/demo/scene.hpp"
#include "app/run/entry.hpp"
#include "app/sky/sky.hpp"
#include "framework/window/framework_state.hpp"
#include "support/gl_context.hpp"
#include "support/run_program.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::TempDir;

// Small frames keep the 400-frame loop quick on a busy machine.
constexpr int W = 160, H = 120;
constexpr const char* SEED = "31337";

using Picture = std::vector<std::uint8_t>;  // RGB, rows from the top

// Every frame of an animated WebP as RGB; nullopt if it does not decode.
struct Animation {
  int width = 0, height = 0;
  std::vector<Picture> frames;
};
std::optional<Animation> decode_webp(const std::string& path) {
  const std::vector<std::uint8_t> bytes = testsupport::file_bytes(path);
  WebPData data{bytes.data(), bytes.size()};
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options)) return std::nullopt;
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  if (!decoder) return std::nullopt;
  WebPAnimInfo info;
  Animation animation;
  bool ok = WebPAnimDecoderGetInfo(decoder, &info) != 0;
  animation.width = static_cast<int>(info.canvas_width);
  animation.height = static_cast<int>(info.canvas_height);
  while (ok && WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* rgba = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &timestamp)) {
      ok = false;
      break;
    }
    Picture rgb;
    for (std::size_t i = 0; i < static_cast<std::size_t>(animation.width) * animation.height; ++i)
      rgb.insert(rgb.end(), rgba + 4 * i, rgba + 4 * i + 3);
    animation.frames.push_back(std::move(rgb));
  }
  WebPAnimDecoderDelete(decoder);
  if (!ok) return std::nullopt;
  return animation;
}

// The frame on the test's GL context, rows from the top.
Picture read_frame() {
  Picture bottom_up(static_cast<std::size_t>(W) * H * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, bottom_up.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  Picture top_down;
  for (int y = H - 1; y >= 0; --y)
    top_down.insert(top_down.end(), bottom_up.begin() + y * W * 3, bottom_up.begin() + (y + 1) * W * 3);
  return top_down;
}

TEST(Record, SeamlessLoopIsOneDriftPeriodThatDrawsOnIntoItsFirstFrame) {
  TempDir dir;
  const testsupport::Finished r =
      testsupport::run_clouds({"--headless", "--seamless", "--seed", SEED, "--loop", "--size", "160x120",
                               "--lossless", "--record", dir / "loop.webp", "--lossless"},
                              testsupport::no_display());
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"loop.webp"});
  // Not a terminal: no progress line.
  EXPECT_EQ(r.err, "");
  const std::optional<Animation> loop = decode_webp(dir / "loop.webp");
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->width, W);
  EXPECT_EQ(loop->height, H);
  ASSERT_EQ(loop->frames.size(), 400u);
  for (std::size_t k = 1; k < loop->frames.size(); ++k)
    EXPECT_NE(loop->frames[k], loop->frames[k - 1]) << "frames " << k - 1 << " and " << k << " are the same";

  // The same sky drawn here as the run draws it, and on past the loop's end.
  testsupport::ensure_gl_context(W, H);
  app::sky_settings.seeded = true;
  app::sky_settings.seed = 31337;
  app::sky_settings.look.seamless = true;
  app::set_up_gl();
  {
    // The scene's pictures are read from the current folder, as the run
    // read them from the binary's.
    const std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(std::filesystem::path(testsupport::clouds_binary()).parent_path());
    app::OPENGL_CREATELIST();
    std::filesystem::current_path(here);
  }
  app::OPENGL_DRAW2D();
  std::vector<Picture> drawn;
  for (std::int64_t k = 0; k <= app::LOOP_LENGTH; ++k) {
    app::loop_frame = k;
    app::OPENGL_DRAW();
    drawn.push_back(read_frame());
  }
  app::loop_frame = -1;
  EXPECT_TRUE(drawn[400] == drawn[0]) << "the frame after the loop is not its first";
  for (std::size_t k : {0u, 1u, 200u, 399u}) EXPECT_TRUE(loop->frames[k] == drawn[k]) << "frame " << k;
}

// The lowest PSNR, in dB, of frames A against frames B (RGB, as many).
double lowest_psnr(const std::vector<Picture>& a, const std::vector<Picture>& b) {
  double lowest = 1e9;
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) {
    double sum = 0;
    for (std::size_t i = 0; i < a[k].size(); ++i) sum += (double(a[k][i]) - b[k][i]) * (double(a[k][i]) - b[k][i]);
    lowest = std::min(lowest, sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(a[k].size()) / sum));
  }
  return lowest;
}

// Each kind of record of the same frames decodes back to them: the lossless
// WebP exactly (as the frames drawn, see above), the default lossy one within
// the PSNR its quality was chosen for (35 dB at the window's 800 x 600) and in
// a much smaller file, the WebM video (decoded by FFmpeg's tools) with as many
// frames, each within 33 dB.
TEST(Record, EachKindDecodesBackToTheFramesDrawn) {
  TempDir dir;
  const std::vector<std::string> common{"--headless", "--seamless", "--seed", SEED, "--frames", "6"};
  std::vector<std::string> exact = common, lossy = common;
  exact.insert(exact.end(), {"--record", dir / "exact.webp", "--lossless"});
  lossy.insert(lossy.end(), {"--record", dir / "lossy.webp"});
  ASSERT_EQ(testsupport::run_clouds(exact, testsupport::no_display()).code, 0);
  ASSERT_EQ(testsupport::run_clouds(lossy, testsupport::no_display()).code, 0);
  const std::optional<Animation> a = decode_webp(dir / "exact.webp"), b = decode_webp(dir / "lossy.webp");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->frames.size(), 6u);
  ASSERT_EQ(b->frames.size(), 6u);
  const double psnr = lowest_psnr(b->frames, a->frames);
  EXPECT_GE(psnr, 35.0);
  EXPECT_LT(psnr, 99.0) << "the default record is not lossy";
  EXPECT_LT(std::filesystem::file_size(dir / "lossy.webp"), std::filesystem::file_size(dir / "exact.webp") / 3);

  // The VP9 video, decoded by FFmpeg: as many frames, each near the lossless one.
  std::vector<std::string> video = common;
  video.insert(video.end(), {"--record", dir / "video.webm"});
  const testsupport::Finished made = testsupport::run_clouds(video, testsupport::no_display());
  ASSERT_EQ(made.code, 0) << made.err;
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"exact.webp", "lossy.webp", "video.webm"}));
  const std::string probe =
      "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
      "stream=codec_name,width,height,nb_read_frames -of csv=p=0 '" +
      (dir / "video.webm") + "'";
  std::string probed;
  if (std::FILE* pipe = popen(probe.c_str(), "r")) {
    char text[256];
    while (std::fgets(text, sizeof text, pipe)) probed += text;
    EXPECT_EQ(pclose(pipe), 0);
  }
  EXPECT_EQ(probed, "vp9,800,600,6\n");
  const std::string decode = "ffmpeg -v error -i '" + (dir / "video.webm") + "' -f rawvideo -pix_fmt rgb24 -";
  std::vector<Picture> decoded;
  if (std::FILE* pipe = popen(decode.c_str(), "r")) {
    Picture frame(800 * 600 * 3);
    while (std::fread(frame.data(), 1, frame.size(), pipe) == frame.size()) decoded.push_back(frame);
    EXPECT_EQ(pclose(pipe), 0);
  }
  ASSERT_EQ(decoded.size(), 6u);
  const double video_psnr = lowest_psnr(decoded, a->frames);
  EXPECT_GE(video_psnr, 33.0);
}

// PNG frames and the screenshot of a run of the same length are the same picture.
TEST(Record, FolderHoldsEachFrameAsItsScreenshot) {
  TempDir dir;
  const std::vector<std::string> common{"--headless", "--seed", SEED, "--size", "160x120"};
  std::vector<std::string> args = common;
  args.insert(args.end(), {"--frames", "5", "--record", dir / "frames/"});
  const testsupport::Finished r = testsupport::run_clouds(args, testsupport::no_display());
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir / "frames")) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  ASSERT_EQ(names, (std::vector<std::string>{"frame-00000.png", "frame-00001.png", "frame-00002.png",
                                             "frame-00003.png", "frame-00004.png"}));
  for (int k = 1; k <= 5; ++k) {
    SCOPED_TRACE(k);
    std::vector<std::string> shot_args = common;
    const std::string shot = dir / ("shot-" + std::to_string(k) + ".png");
    shot_args.insert(shot_args.end(), {"--frames", std::to_string(k), "--screenshot", shot});
    ASSERT_EQ(testsupport::run_clouds(shot_args, testsupport::no_display()).code, 0);
    const auto expected = testsupport::read_png(shot, 3);
    const auto frame = testsupport::read_png(dir / ("frames/frame-0000" + std::to_string(k - 1) + ".png"), 3);
    ASSERT_TRUE(expected && frame);
    EXPECT_EQ(frame->width, 160u);
    EXPECT_TRUE(frame->pixels == expected->pixels);
    // Each frame carries the recipe of the frame it is, as the screenshot does.
    std::vector<std::string> frame_recipe, shot_recipe;
    EXPECT_EQ(app::read_recipe(dir / ("frames/frame-0000" + std::to_string(k - 1) + ".png"), frame_recipe), "");
    EXPECT_EQ(app::read_recipe(shot, shot_recipe), "");
    EXPECT_FALSE(frame_recipe.empty());
    EXPECT_EQ(frame_recipe, shot_recipe);
  }
}

// Looking up: every point is the sky colour or a grey cloud over it (blue the
// largest part), and none shows the scene's warm stone and floor colours.
TEST(Record, SkyViewShowsCloudsOverTheSkyAndNothingOfTheScene) {
  TempDir dir;
  const auto shot = [&](const std::string& view) {
    const std::string file = dir / (view + ".png");
    const testsupport::Finished r = testsupport::run_clouds(
        {"--headless", "--seed", SEED, "--frames", "3", "--view", view, "--screenshot", file},
        testsupport::no_display());
    EXPECT_EQ(r.code, 0) << r.err;
    return testsupport::read_png(file, 3).value_or(testsupport::PngPicture{});
  };
  const testsupport::PngPicture scene = shot("scene"), sky = shot("sky");
  ASSERT_EQ(sky.width, 800u);
  const auto count = [](const testsupport::PngPicture& p, auto&& test) {
    int n = 0;
    for (std::size_t i = 0; i + 2 < p.pixels.size(); i += 3)
      n += test(p.pixels[i], p.pixels[i + 1], p.pixels[i + 2]);
    return n;
  };
  const auto warm = [](int r, int, int b) { return r > b + 8; };
  const auto is_sky = [](int r, int g, int b) { return r == 119 && g == 187 && b == 240; };
  const int all = 800 * 600;
  // The scene view has warm colours; the sky view none.
  EXPECT_GT(count(scene, warm), all / 20);
  EXPECT_EQ(count(sky, warm), 0);
  // Clouds and clear sky both show.
  const int clear = count(sky, is_sky);
  EXPECT_GT(clear, all / 50) << "hardly any clear sky";
  EXPECT_LT(clear, all - all / 10) << "hardly any cloud";
  EXPECT_EQ(count(sky, [](int r, int g, int b) { return !(b >= g && g >= r); }), 0);
}

TEST(Record, ASignalFinishesTheRecordWithTheFramesSoFar) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig == SIGTERM ? "SIGTERM" : "SIGINT");
    TempDir dir;
    testsupport::Program run({"--headless", "--verbose", "--size", "160x120", "--record", dir / "cut.webp"},
                             testsupport::no_display());
    ASSERT_TRUE(run.wait_for_output("first frame shown", 120s)) << run.err();
    kill(run.pid(), sig);
    EXPECT_EQ(run.wait_exit(120s), 0) << run.err();
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"cut.webp"});
    const std::optional<Animation> cut = decode_webp(dir / "cut.webp");
    ASSERT_TRUE(cut);
    EXPECT_GE(cut->frames.size(), 1u);
    EXPECT_EQ(cut->width, W);
  }
}

// A folder record makes its folder (and the missing ones above it) only to
// write frames into it: a run that ends before its first frame is written
// leaves none, one that writes frames keeps them.
TEST(Record, AFolderRecordLeavesNoFolderWhenNoFrameIsWritten) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    testsupport::EnvChanges env;
    testsupport::ChildSetup setup;
    int code;
    const char* says;
  };
  testsupport::ChildSetup full_disk;
  full_disk.limits = {{RLIMIT_FSIZE, 1000}};  // less than any frame's file
  full_disk.ignored = {SIGXFSZ};
  const std::vector<Case> table = {
      {"no display", {"--frames", "2"}, testsupport::no_display(), {}, 1, "no display could be opened"},
      {"a full disk", {"--headless", "--frames", "2"}, testsupport::no_display(), full_disk, 1, "File too large"},
      {"frames written", {"--headless", "--frames", "2"}, testsupport::no_display(), {}, 0, ""},
  };
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--size", "160x120", "--record", dir / "new/frames/"});
    const testsupport::Finished r = testsupport::run_clouds(args, c.env, c.setup);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    if (c.code != 0) {
      EXPECT_EQ(dir.entries(), std::vector<std::string>{});
      continue;
    }
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir / "new/frames"))
      names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame-00000.png", "frame-00001.png"}));
  }
}

// A WebP record that outgrows the most such a file holds (made small through
// the tests' switch) keeps the frames that fit, says so, and ends the run
// with exit code 1: fewer frames were recorded than the run was asked for.
TEST(Record, AWebpRecordThatOutgrowsItsFileIsKeptWithTheFramesThatFit) {
  TempDir dir;
  const testsupport::Finished r = testsupport::run_clouds(
      {"--headless", "--seed", SEED, "--frames", "60", "--size", "160x120", "--record", dir / "long.webp"},
      {{"CLOUDS_TEST_WEBP_BYTES", "200000"}, {"DISPLAY", std::nullopt}});
  EXPECT_EQ(r.code, 1) << r.err;
  std::smatch m;
  ASSERT_TRUE(std::regex_search(r.err, m, std::regex("clouds: the record stopped after ([0-9]+) frames"))) << r.err;
  const std::string kept_file = std::string("'").append(dir / "long.webp").append("' was kept");
  EXPECT_NE(r.err.find(kept_file), std::string::npos) << r.err;
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"long.webp"});
  const std::optional<Animation> kept = decode_webp(dir / "long.webp");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->frames.size(), std::stoul(m[1]));
  EXPECT_LT(kept->frames.size(), 60u);
  EXPECT_LE(std::filesystem::file_size(dir / "long.webp"), 200000u);
}

// The binary run with its stdout and stderr on a terminal of its own: what
// it wrote there and its exit code (-1 if it outlived the deadline).
std::pair<std::string, int> run_on_terminal(const std::vector<std::string>& args) {
  std::vector<std::string> argv{testsupport::clouds_binary()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> pointers;
  for (auto& a : argv) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execv(pointers[0], pointers.data());
    _exit(127);
  }
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{terminal, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(terminal, buffer, sizeof buffer);
    if (n <= 0) break;  // the program has ended and closed its side
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(terminal);
  int status = 0;
  if (std::chrono::steady_clock::now() >= deadline) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return {text, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(Record, ATerminalIsShownTheRecordsProgress) {
  TempDir dir;
  const auto [text, code] =
      run_on_terminal({"--headless", "--frames", "30", "--size", "160x120", "--record", dir / "p.webp"});
  ASSERT_EQ(code, 0) << text;
  EXPECT_NE(text.find("\rrecording: "), std::string::npos) << text;
  EXPECT_TRUE(std::regex_search(text, std::regex("recording: 30 of 30 frames, [0-9.]+ fps\x1b\\[K\r?\n$"))) << text;
}

}  // namespace
