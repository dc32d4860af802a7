// SPDX-License-Identifier: MIT
// The recorder on its own, with real files: which paths name which kind of
// record, the frame queue's bound (the drawing side waits, nothing piles up),
// and a write that fails part-way (the file-size limit stands in for a full
// disk): the reason comes back, the drawing side is let go, and no file is
// left under the record's name nor a temporary one beside it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <webp/demux.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/output/frame_queue.hpp"
#include "app/output/png_file.hpp"
#include "app/output/recorder.hpp"
#include "support/run_program.hpp"

namespace {

using app::RecordKind;

TEST(Recorder, PathsNameTheirKind) {
  const std::vector<std::pair<std::string, RecordKind>> table = {
      {"a.webp", RecordKind::WEBP},     {"dir/A.WebP", RecordKind::WEBP},     {"a.webm", RecordKind::WEBM},
      {"dir/A.WEBM", RecordKind::WEBM}, {".webm", RecordKind::UNKNOWN},       {"dir/.webm", RecordKind::UNKNOWN},
      {"frames/", RecordKind::FOLDER},  {"/tmp/x.webp/", RecordKind::FOLDER}, {"a.gif", RecordKind::UNKNOWN},
      {"a.png", RecordKind::UNKNOWN},   {".webp", RecordKind::UNKNOWN},       {"dir/.webp", RecordKind::UNKNOWN},
      {"frames", RecordKind::UNKNOWN},  {"awebp", RecordKind::UNKNOWN},
  };
  for (const auto& [path, kind] : table) EXPECT_EQ(app::record_kind_of(path), kind) << path;
}

TEST(Recorder, QueueHoldsNoMoreFramesThanItsBuffers) {
  app::FrameQueue queue(2);
  auto a = queue.take_empty(), b = queue.take_empty();
  ASSERT_TRUE(a && b);
  queue.push_full(std::move(*a));
  queue.push_full(std::move(*b));
  // A third buffer comes only once the encoder gives one back.
  std::atomic<bool> got{false};
  std::thread drawer([&] { got = queue.take_empty().has_value(); });
  auto frame = queue.take_full();
  ASSERT_TRUE(frame);
  EXPECT_FALSE(got);
  queue.recycle(std::move(*frame));
  drawer.join();
  EXPECT_TRUE(got);
  // Closed: frames still queued reach the encoder, then it is told the end.
  queue.close();
  EXPECT_TRUE(queue.take_full());
  EXPECT_FALSE(queue.take_full());
  EXPECT_FALSE(queue.take_empty());
}

// Writes FRAMES frames of 64 x 64 to PATH; the recorder's FINISH answer.
std::string record(const std::string& path, int frames) {
  app::Recorder recorder(app::RecordSettings{path, 64, 64, -1, 30});
  if (std::string error = recorder.start(); !error.empty()) return error;
  for (int k = 0; k < frames; ++k) {
    std::optional<app::FramePixels> buffer = recorder.buffer();
    if (!buffer) break;  // writing failed: the run would end here
    buffer->assign(64 * 64 * 3, 0);
    // Noise, which no encoder can make much smaller.
    std::uint32_t noise = 12345u + static_cast<std::uint32_t>(k);
    for (std::uint8_t& byte : *buffer)
      byte = static_cast<std::uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24);
    recorder.add(std::move(*buffer));
  }
  return recorder.finish();
}

TEST(Recorder, AFailedWriteSaysWhyAndLeavesNoFile) {
  // The WebP file outgrows the limit after some frames; each PNG frame at once.
  for (const auto& [name, limit] :
       {std::pair<std::string, rlim_t>{"cut.webp", 40 * 1024}, {"cut.webm", 40 * 1024}, {"frames/", 4 * 1024}}) {
    SCOPED_TRACE(name);
    testsupport::TempDir dir;
    if (name.back() == '/') {
      ASSERT_EQ(app::can_record(dir / name), "");
    }
    // Beyond the limit every write fails with EFBIG instead of the process being stopped.
    signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string error = record(dir / name, 400);
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    // (The PNG writer passes on libpng's own words for a failed write.)
    if (name.back() != '/') {
      EXPECT_NE(error.find("File too large"), std::string::npos) << error;
    }
    EXPECT_NE(error.find(dir.path()), std::string::npos) << error;
    // No frame was written: no temporary file stays behind, nor the folder
    // the record made.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{});
  }
}

// A folder record whose disk fills after some frames keeps those (each
// whole) and says which; the folder it made for none goes again, and one
// that was there before stays.
TEST(Recorder, AFailedFolderRecordSaysWhichFramesItKept) {
  struct Case {
    const char* what;
    rlim_t limit;  // the largest file the process may write
    bool folder_before;  // the record's folder is there before it starts
    int kept;  // frames left, -1: no folder left
  };
  const std::vector<Case> table = {{"no frame fits", 4 * 1024, false, -1},
                                   {"no frame fits, the folder was there", 4 * 1024, true, 0},
                                   {"no frame fits, the folder's parent missing too", 4 * 1024, false, -1},
                                   {"the disk fills later", 0, false, 3}};
  for (const Case& c : table) {
    SCOPED_TRACE(c.what);
    testsupport::TempDir dir;
    const bool deeper = std::string(c.what).find("parent") != std::string::npos;
    const std::string folder = dir / (deeper ? "a/b/frames/" : "frames/");
    if (c.folder_before) std::filesystem::create_directories(folder);
    ASSERT_EQ(app::can_record(folder), "");
    EXPECT_EQ(dir.entries(), c.folder_before ? std::vector<std::string>{"frames"} : std::vector<std::string>{});
    std::string error;
    if (c.kept > 0) {
      // The frames' files grow with their number: full after the third.
      app::Recorder recorder(app::RecordSettings{folder, 64, 64, -1, 30});
      ASSERT_EQ(recorder.start(), "");
      for (int k = 0; k < 3; ++k) {
        std::optional<app::FramePixels> buffer = recorder.buffer();
        ASSERT_TRUE(buffer);
        buffer->assign(64 * 64 * 3, 40);
        recorder.add(std::move(*buffer));
      }
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
      while (recorder.written() < 3 && !recorder.failed() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
      ASSERT_EQ(recorder.written(), 3);
      // Then every write fails, as on a full disk.
      signal(SIGXFSZ, SIG_IGN);
      rlimit old{};
      getrlimit(RLIMIT_FSIZE, &old);
      rlimit small = old;
      small.rlim_cur = 16;
      setrlimit(RLIMIT_FSIZE, &small);
      std::optional<app::FramePixels> buffer = recorder.buffer();
      ASSERT_TRUE(buffer);
      buffer->assign(64 * 64 * 3, 90);
      recorder.add(std::move(*buffer));
      error = recorder.finish();
      setrlimit(RLIMIT_FSIZE, &old);
      signal(SIGXFSZ, SIG_DFL);
    } else {
      signal(SIGXFSZ, SIG_IGN);
      rlimit old{};
      getrlimit(RLIMIT_FSIZE, &old);
      rlimit small = old;
      small.rlim_cur = c.limit;
      setrlimit(RLIMIT_FSIZE, &small);
      error = record(folder, 5);
      setrlimit(RLIMIT_FSIZE, &old);
      signal(SIGXFSZ, SIG_DFL);
    }
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
    if (c.kept < 0) {
      EXPECT_EQ(dir.entries(), std::vector<std::string>{});
      continue;
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected;
    for (int k = 0; k < c.kept; ++k) expected.push_back("frame-0000" + std::to_string(k) + ".png");
    EXPECT_EQ(names, expected);
    if (c.kept > 0) {
      EXPECT_NE(error.find("frame-00000.png to frame-0000" + std::to_string(c.kept - 1) + ".png, are kept in"),
                std::string::npos)
          << error;
    } else {
      EXPECT_EQ(error.find("kept"), std::string::npos) << error;
    }
  }
}

// The number of frames of the animated WebP file at PATH, -1 if it does not
// decode.
int webp_frames(const std::string& path) {
  const std::vector<std::uint8_t> file = testsupport::file_bytes(path);
  const WebPData data{file.data(), file.size()};
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, nullptr);
  if (!decoder) return -1;
  int frames = 0;
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* rgba = nullptr;
    int end = 0;
    if (!WebPAnimDecoderGetNext(decoder, &rgba, &end)) {
      frames = -1;
      break;
    }
    ++frames;
  }
  WebPAnimDecoderDelete(decoder);
  return frames;
}

// A WebP record that outgrows the most a WebP file can hold (made small here
// through the tests' switch) stops at the last frame that fits and keeps the
// file, whole, with those frames, and says so; one whose first frame does not
// fit leaves no file.
TEST(Recorder, AWebpRecordThatOutgrowsItsFileKeepsTheFramesThatFit) {
  for (const int limit : {40 * 1024, 2 * 1024}) {
    SCOPED_TRACE(limit);
    setenv("CLOUDS_TEST_WEBP_BYTES", std::to_string(limit).c_str(), 1);
    testsupport::TempDir dir;
    const std::string error = record(dir / "big.webp", 400);
    unsetenv("CLOUDS_TEST_WEBP_BYTES");
    if (limit < 4 * 1024) {
      // A 64 x 64 frame of noise takes some 12 KiB.
      EXPECT_NE(error.find("was not written: its first frame alone outgrows"), std::string::npos) << error;
      EXPECT_EQ(dir.entries(), std::vector<std::string>{});
      continue;
    }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(error, m, std::regex("stopped after ([0-9]+) frames.*4 GiB.*was kept"))) << error;
    const int kept = std::stoi(m[1]);
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, 400);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"big.webp"});
    EXPECT_LE(std::filesystem::file_size(dir / "big.webp"), static_cast<std::uintmax_t>(limit));
    EXPECT_EQ(webp_frames(dir / "big.webp"), kept);
  }
}

// A WebP record decodes to exactly the pixels handed in, rows the right way
// up and each frame for its own time, whichever order the frames come in (the
// fourth byte of BGRX ignored) and at sizes whose rows fit no word boundary.
TEST(Recorder, WebpFramesDecodeToThePixelsHandedIn) {
  struct Case {
    int width, height;
    app::PixelOrder order;
  };
  const std::vector<Case> table = {{1, 1, app::PixelOrder::BGRX},
                                   {3, 5, app::PixelOrder::RGB},
                                   {17, 9, app::PixelOrder::BGRX},
                                   {17, 9, app::PixelOrder::RGB},
                                   {64, 2, app::PixelOrder::BGRX}};
  constexpr int FRAMES = 3;
  for (const Case& c : table) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.order == app::PixelOrder::RGB ? " RGB" : " BGRX"));
    testsupport::TempDir dir;
    const std::string path = dir / "r.webp";
    app::Recorder recorder(app::RecordSettings{path, c.width, c.height, -1, 30});
    ASSERT_EQ(recorder.start(), "");
    const std::size_t pixels = static_cast<std::size_t>(c.width) * c.height;
    const std::size_t bytes = app::pixel_bytes(c.order);
    std::vector<std::vector<std::uint8_t>> expected;  // RGBA, rows from the top
    std::uint32_t noise = 777u;
    for (int k = 0; k < FRAMES; ++k) {
      std::optional<app::FramePixels> buffer = recorder.buffer();
      ASSERT_TRUE(buffer);
      buffer->resize(pixels * bytes);
      for (std::uint8_t& byte : *buffer)
        byte = static_cast<std::uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24);
      std::vector<std::uint8_t> rgba;
      for (int y = c.height - 1; y >= 0; --y)
        for (int x = 0; x < c.width; ++x) {
          const std::uint8_t* p = buffer->data() + (static_cast<std::size_t>(y) * c.width + x) * bytes;
          if (c.order == app::PixelOrder::RGB)
            rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
          else
            rgba.insert(rgba.end(), {p[2], p[1], p[0], 255});
        }
      expected.push_back(std::move(rgba));
      recorder.add(std::move(*buffer));
    }
    ASSERT_EQ(recorder.finish(), "");

    const std::vector<std::uint8_t> file = testsupport::file_bytes(path);
    const WebPData data{file.data(), file.size()};
    WebPAnimDecoderOptions options;
    ASSERT_TRUE(WebPAnimDecoderOptionsInit(&options));
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    ASSERT_TRUE(decoder);
    WebPAnimInfo info;
    ASSERT_TRUE(WebPAnimDecoderGetInfo(decoder, &info));
    EXPECT_EQ(info.canvas_width, static_cast<std::uint32_t>(c.width));
    EXPECT_EQ(info.canvas_height, static_cast<std::uint32_t>(c.height));
    EXPECT_EQ(info.frame_count, static_cast<std::uint32_t>(FRAMES));
    for (int k = 0; k < FRAMES && WebPAnimDecoderHasMoreFrames(decoder); ++k) {
      std::uint8_t* rgba = nullptr;
      int end = 0;  // the time the frame is shown until
      ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &rgba, &end));
      EXPECT_TRUE(std::equal(expected[k].begin(), expected[k].end(), rgba)) << "frame " << k;
      EXPECT_EQ(end, (std::array<int, FRAMES>{33, 67, 100}[k])) << "frame " << k;
    }
    WebPAnimDecoderDelete(decoder);
  }
}

// Frames equal to the one before lengthen its time instead of being stored
// again: A A B B plays A until 67 ms, then B until 133 ms, and decodes to them.
TEST(Recorder, EqualFramesLengthenTheOneBefore) {
  testsupport::TempDir dir;
  const std::string path = dir / "r.webp";
  {
    app::Recorder recorder(app::RecordSettings{path, 8, 4, -1, 30});
    ASSERT_EQ(recorder.start(), "");
    for (const std::uint8_t value : {10, 10, 200, 200}) {
      std::optional<app::FramePixels> buffer = recorder.buffer();
      ASSERT_TRUE(buffer);
      buffer->assign(8 * 4 * app::pixel_bytes(recorder.order()), value);
      recorder.add(std::move(*buffer));
    }
    ASSERT_EQ(recorder.finish(), "");
  }
  const std::vector<std::uint8_t> file = testsupport::file_bytes(path);
  const WebPData data{file.data(), file.size()};
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, nullptr);
  ASSERT_TRUE(decoder);
  std::vector<std::pair<int, std::uint8_t>> shown;  // (end, red of the first pixel)
  while (WebPAnimDecoderHasMoreFrames(decoder)) {
    std::uint8_t* rgba = nullptr;
    int end = 0;
    ASSERT_TRUE(WebPAnimDecoderGetNext(decoder, &rgba, &end));
    shown.emplace_back(end, rgba[0]);
  }
  WebPAnimDecoderDelete(decoder);
  EXPECT_EQ(shown, (std::vector<std::pair<int, std::uint8_t>>{{67, 10}, {133, 200}}));
}

TEST(Recorder, ARecordWithNoFrameLeavesNoFile) {
  for (const char* name : {"empty.webp", "empty.webm"}) {
    testsupport::TempDir dir;
    const std::string error = record(dir / name, 0);
    EXPECT_NE(error.find("no frame"), std::string::npos) << error;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{}) << name;
  }
}

}  // namespace

// The frames of the records below, made on several workers: picture K as
// read back (rows from the bottom) in ORDER, and the same as RGB rows from the
// top. Every fourth picture is noise, slow to encode, the others nearly flat
// and quick, so that workers finish out of order; frames 10, 18 and 19 repeat
// the one before.
struct TestFrames {
  int width, height;
  static int picture(int k) { return k == 10 ? 9 : k == 18 || k == 19 ? 17 : k; }
  std::vector<std::uint8_t> top_rgb(int k) const {
    const int p = picture(k);
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
    std::uint32_t noise = 99u + static_cast<std::uint32_t>(p);
    for (std::size_t at = 0; at < rgb.size(); ++at)
      rgb[at] = p % 4 == 0 ? static_cast<std::uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24)
                           : static_cast<std::uint8_t>(p * 7 + (at / 3 / static_cast<std::size_t>(width)) % 5);
    return rgb;
  }
  std::vector<std::uint8_t> read_back(int k, app::PixelOrder order) const {
    const std::vector<std::uint8_t> rgb = top_rgb(k);
    std::vector<std::uint8_t> out;
    for (int y = height - 1; y >= 0; --y)
      for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
        if (order == app::PixelOrder::RGB)
          out.insert(out.end(), {p[0], p[1], p[2]});
        else
          out.insert(out.end(), {p[2], p[1], p[0], static_cast<std::uint8_t>(x)});  // the fourth byte unused
      }
    return out;
  }
};

struct RecordRun {
  std::string error;
  std::int64_t written = 0;
  std::size_t started = 0, most_held = 0, buffers = 0;
};

// FRAMES frames of TestFrames to PATH on at most ENCODERS workers, handed in
// as fast as buffers come.
RecordRun record_frames(const std::string& path, int encoders, app::PixelOrder order, const TestFrames& frames,
                        int count) {
  app::RecordSettings settings{path, frames.width, frames.height, -1, 30};
  settings.encoders = encoders;
  app::Recorder recorder(settings);
  RecordRun run;
  if (run.error = recorder.start(); !run.error.empty()) return run;
  for (int k = 0; k < count; ++k) {
    std::optional<app::FramePixels> buffer = recorder.buffer();
    if (!buffer) break;
    *buffer = frames.read_back(k, order);
    recorder.add(std::move(*buffer), "frame " + std::to_string(k));
  }
  run.error = recorder.finish();
  run.written = recorder.written();
  run.started = recorder.started();
  run.most_held = recorder.most_held();
  run.buffers = recorder.buffers();
  return run;
}

// The frames a WebP file shows at each frame's time (30 a second), as RGB.
std::vector<std::vector<std::uint8_t>> webp_frames_shown(const std::string& path, int count) {
  const std::vector<std::uint8_t> file = testsupport::file_bytes(path);
  const WebPData data{file.data(), file.size()};
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
  std::vector<std::vector<std::uint8_t>> shown;
  if (!decoder) return shown;
  WebPAnimInfo info;
  WebPAnimDecoderGetInfo(decoder, &info);
  const std::size_t pixels = static_cast<std::size_t>(info.canvas_width) * info.canvas_height;
  std::uint8_t* rgba = nullptr;
  int end = 0;
  for (int k = 0; k < count; ++k) {
    const int at = static_cast<int>(std::lround(k * 1000.0 / 30));
    while (end <= at && WebPAnimDecoderHasMoreFrames(decoder))
      if (!WebPAnimDecoderGetNext(decoder, &rgba, &end)) break;
    if (end <= at || !rgba) break;
    std::vector<std::uint8_t> rgb;
    for (std::size_t i = 0; i < pixels; ++i) rgb.insert(rgb.end(), {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2]});
    shown.push_back(std::move(rgb));
  }
  WebPAnimDecoderDelete(decoder);
  return shown;
}

// A record encoded on several workers holds every frame, exactly and in its
// order, each for its own time; a WebP file is the very file one worker
// writes, and a folder's files carry each frame's own recipe.
TEST(Recorder, FramesEncodedOnSeveralWorkersComeOutInOrder) {
  struct Case {
    const char* name;
    app::PixelOrder order;
  };
  const std::vector<Case> table = {
      {"r.webp", app::PixelOrder::BGRX}, {"r.webp", app::PixelOrder::RGB}, {"frames/", app::PixelOrder::RGB}};
  const TestFrames frames{96, 64};
  constexpr int COUNT = 40;
  for (const Case& c : table) {
    SCOPED_TRACE(std::string(c.name) + (c.order == app::PixelOrder::RGB ? " RGB" : " BGRX"));
    testsupport::TempDir dir;
    const RecordRun run = record_frames(dir / c.name, 4, c.order, frames, COUNT);
    ASSERT_EQ(run.error, "");
    EXPECT_EQ(run.written, COUNT);
    // The drawing outran one worker: more started (up to the four asked for).
    EXPECT_GE(run.started, 2u);
    EXPECT_LE(run.started, 4u);
    EXPECT_LE(run.most_held, run.buffers);
    if (std::string(c.name) == "frames/") {
      for (int k = 0; k < COUNT; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/frame-%05d.png", k);
        const auto png = testsupport::read_png(dir / name, 3);
        ASSERT_TRUE(png) << name;
        EXPECT_EQ(png->pixels, frames.top_rgb(k)) << name;
        std::string recipe;
        EXPECT_EQ(app::read_png_text(dir / name, app::RECIPE_KEY, recipe), "");
        EXPECT_EQ(recipe, "frame " + std::to_string(k));
      }
      continue;
    }
    const std::vector<std::vector<std::uint8_t>> shown = webp_frames_shown(dir / c.name, COUNT);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(COUNT));
    for (int k = 0; k < COUNT; ++k) EXPECT_TRUE(shown[k] == frames.top_rgb(k)) << "frame " << k;
    const RecordRun one = record_frames(dir / "one.webp", 1, c.order, frames, COUNT);
    ASSERT_EQ(one.error, "");
    EXPECT_EQ(one.started, 1u);
    EXPECT_TRUE(testsupport::file_bytes(dir / "one.webp") == testsupport::file_bytes(dir / c.name));
  }
}

// However long the record, the frames held at once (encoding, encoded and
// waiting for their turn behind a slow one, or the last written) never
// outnumber the buffers, a few more than the workers.
TEST(Recorder, ALongRecordHoldsNoMoreFramesThanItsBuffers) {
  testsupport::TempDir dir;
  const TestFrames frames{48, 32};
  constexpr int COUNT = 1500;
  const RecordRun run = record_frames(dir / "long.webp", 4, app::PixelOrder::BGRX, frames, COUNT);
  ASSERT_EQ(run.error, "");
  EXPECT_EQ(run.written, COUNT);
  EXPECT_EQ(run.buffers, 4u + 3u);
  EXPECT_GE(run.most_held, 1u);
  EXPECT_LE(run.most_held, run.buffers);
  // Three frames repeat the one before them: each merged into it.
  EXPECT_EQ(webp_frames(dir / "long.webp"), COUNT - 3);
}
