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
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/output/frame_queue.hpp"
#include "app/output/recorder.hpp"
#include "support/run_program.hpp"

namespace {

using app::RECORDKIND;

TEST(Recorder, PathsNameTheirKind) {
  const std::vector<std::pair<std::string, RECORDKIND>> table = {
      {"a.webp", RECORDKIND::WEBP},        {"dir/A.WebP", RECORDKIND::WEBP},
      {"a.webm", RECORDKIND::WEBM},        {"dir/A.WEBM", RECORDKIND::WEBM},
      {".webm", RECORDKIND::UNKNOWN},      {"dir/.webm", RECORDKIND::UNKNOWN},
      {"frames/", RECORDKIND::FOLDER},     {"/tmp/x.webp/", RECORDKIND::FOLDER},
      {"a.gif", RECORDKIND::UNKNOWN},      {"a.png", RECORDKIND::UNKNOWN},
      {".webp", RECORDKIND::UNKNOWN},      {"dir/.webp", RECORDKIND::UNKNOWN},
      {"frames", RECORDKIND::UNKNOWN},     {"awebp", RECORDKIND::UNKNOWN},
  };
  for (const auto& [path, kind] : table) EXPECT_EQ(app::RECORDKINDOF(path), kind) << path;
}

TEST(Recorder, QueueHoldsNoMoreFramesThanItsBuffers) {
  app::FRAMEQUEUE queue(2);
  auto a = queue.TAKEEMPTY(), b = queue.TAKEEMPTY();
  ASSERT_TRUE(a && b);
  queue.PUSHFULL(std::move(*a));
  queue.PUSHFULL(std::move(*b));
  // A third buffer comes only once the encoder gives one back.
  std::atomic<bool> got{false};
  std::thread drawer([&] {
    got = queue.TAKEEMPTY().has_value();
  });
  auto frame = queue.TAKEFULL();
  ASSERT_TRUE(frame);
  EXPECT_FALSE(got);
  queue.RECYCLE(std::move(*frame));
  drawer.join();
  EXPECT_TRUE(got);
  // Closed: frames still queued reach the encoder, then it is told the end.
  queue.CLOSE();
  EXPECT_TRUE(queue.TAKEFULL());
  EXPECT_FALSE(queue.TAKEFULL());
  EXPECT_FALSE(queue.TAKEEMPTY());
}

// Writes FRAMES frames of 64 x 64 to PATH; the recorder's FINISH answer.
std::string record(const std::string& path, int frames) {
  app::RECORDER recorder(app::RECORDSETTINGS{path, 64, 64, -1, 30});
  if (std::string error = recorder.START(); !error.empty()) return error;
  for (int k = 0; k < frames; ++k) {
    std::optional<app::FRAMEPIXELS> buffer = recorder.BUFFER();
    if (!buffer) break;  // writing failed: the run would end here
    buffer->assign(64 * 64 * 3, 0);
    // Noise, which no encoder can make much smaller.
    std::uint32_t noise = 12345u + static_cast<std::uint32_t>(k);
    for (std::uint8_t& byte : *buffer) byte = static_cast<std::uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24);
    recorder.ADD(std::move(*buffer));
  }
  return recorder.FINISH();
}

TEST(Recorder, AFailedWriteSaysWhyAndLeavesNoFile) {
  // The WebP file outgrows the limit after some frames; each PNG frame at once.
  for (const auto& [name, limit] : {std::pair<std::string, rlim_t>{"cut.webp", 40 * 1024}, {"cut.webm", 40 * 1024}, {"frames/", 4 * 1024}}) {
    SCOPED_TRACE(name);
    testsupport::TempDir dir;
    if (name.back() == '/') {
      ASSERT_EQ(app::CANRECORD(dir / name), "");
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
    if (name.back() == '/') {
      // Each frame is whole or absent: no temporary file stays behind.
      for (const auto& entry : std::filesystem::directory_iterator(dir / name))
        EXPECT_EQ(entry.path().filename().string().rfind("frame-", 0), 0u) << entry.path();
    } else {
      EXPECT_EQ(dir.entries(), std::vector<std::string>{});
    }
  }
}

// A WebP record decodes to exactly the pixels handed in, rows the right way
// up and each frame for its own time, whichever order the frames come in (the
// fourth byte of BGRX ignored) and at sizes whose rows fit no word boundary.
TEST(Recorder, WebpFramesDecodeToThePixelsHandedIn) {
  struct Case {
    int width, height;
    app::PIXELORDER order;
  };
  const std::vector<Case> table = {{1, 1, app::PIXELORDER::BGRX}, {3, 5, app::PIXELORDER::RGB},
                                   {17, 9, app::PIXELORDER::BGRX}, {17, 9, app::PIXELORDER::RGB},
                                   {64, 2, app::PIXELORDER::BGRX}};
  constexpr int FRAMES = 3;
  for (const Case& c : table) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.order == app::PIXELORDER::RGB ? " RGB" : " BGRX"));
    testsupport::TempDir dir;
    const std::string path = dir / "r.webp";
    app::RECORDER recorder(app::RECORDSETTINGS{path, c.width, c.height, -1, 30});
    ASSERT_EQ(recorder.START(), "");
    const std::size_t pixels = static_cast<std::size_t>(c.width) * c.height;
    const std::size_t bytes = app::PIXELBYTES(c.order);
    std::vector<std::vector<std::uint8_t>> expected;  // RGBA, rows from the top
    std::uint32_t noise = 777u;
    for (int k = 0; k < FRAMES; ++k) {
      std::optional<app::FRAMEPIXELS> buffer = recorder.BUFFER();
      ASSERT_TRUE(buffer);
      buffer->resize(pixels * bytes);
      for (std::uint8_t& byte : *buffer) byte = static_cast<std::uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24);
      std::vector<std::uint8_t> rgba;
      for (int y = c.height - 1; y >= 0; --y)
        for (int x = 0; x < c.width; ++x) {
          const std::uint8_t* p = buffer->data() + (static_cast<std::size_t>(y) * c.width + x) * bytes;
          if (c.order == app::PIXELORDER::RGB)
            rgba.insert(rgba.end(), {p[0], p[1], p[2], 255});
          else
            rgba.insert(rgba.end(), {p[2], p[1], p[0], 255});
        }
      expected.push_back(std::move(rgba));
      recorder.ADD(std::move(*buffer));
    }
    ASSERT_EQ(recorder.FINISH(), "");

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
    app::RECORDER recorder(app::RECORDSETTINGS{path, 8, 4, -1, 30});
    ASSERT_EQ(recorder.START(), "");
    for (const std::uint8_t value : {10, 10, 200, 200}) {
      std::optional<app::FRAMEPIXELS> buffer = recorder.BUFFER();
      ASSERT_TRUE(buffer);
      buffer->assign(8 * 4 * app::PIXELBYTES(recorder.ORDER()), value);
      recorder.ADD(std::move(*buffer));
    }
    ASSERT_EQ(recorder.FINISH(), "");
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
