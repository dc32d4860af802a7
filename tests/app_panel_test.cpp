// SPDX-License-Identifier: MIT
// The panel's parts that need no display: new skies made on worker threads and
// handed to GL a texture a frame, the names of a save and the save itself
// (written on a worker and said on stderr), the window's messages as the panel
// shares them with the scene, the key R seen by the panel's seed and Back, one
// Back per gesture, and the drift speed of the cloud clock; a sky or a save
// that does not fit in memory says why and leaves the sky on screen. On a real
// Mesa context, the panel driven by the window's messages as a user drives it.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/demo/app_state.hpp"
#include "app/demo/demo_reset.hpp"
#include "app/demo/frame.hpp"
#include "app/demo/scene.hpp"
#include "app/demo/sky_history.hpp"
#include "app/output/png_file.hpp"
#include "app/panel/panel.hpp"
#include "app/panel/view_save.hpp"
#include "app/sky/sky.hpp"
#include "app/sky/sky_handover.hpp"
#include "framework/window/framework_state.hpp"
#include "framework/window/window_procedure.hpp"
#include "platform/win32_types.hpp"
#include "support/gl_context.hpp"
#include "support/run_program.hpp"

namespace {

namespace fs = std::filesystem;

using testsupport::TempDir;

std::vector<std::uint8_t> texture_pixels(std::uint32_t name, GLint& side) {
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &side);
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  return pixels;
}

// From now on the process may map only ROOM bytes more than it has.
void leave_room(std::uint64_t room) {
  std::ifstream status("/proc/self/status");
  std::uint64_t mapped = 0;
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) mapped = std::stoull(line.substr(7)) * 1024;
  const rlimit as{mapped + room, mapped + room};
  if (mapped == 0 || setrlimit(RLIMIT_AS, &as) != 0) std::_Exit(10);
}

app::SkyParams sky_of(std::uint32_t seed, std::int32_t size, bool seamless) {
  app::SkyParams p;
  for (std::int32_t i = 0; i <= 2; ++i) p[static_cast<std::size_t>(i)] = app::sky_cloud(seed, i, size, seamless);
  return p;
}

class SkyJobTest : public testsupport::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    app::sky_settings = app::SkySettings{};
    app::sky_settings.seeded = true;
    app::sky_settings.seed = 3;
    app::make_sky(app::TEXCLOUD);
  }
  std::array<std::uint32_t, 3> names() const { return {app::TEXCLOUD[0], app::TEXCLOUD[1], app::TEXCLOUD[2]}; }

  // The textures in use hold exactly the generator's pictures of PARAMS.
  void expect_sky(const app::SkyParams& params) {
    for (std::int32_t i = 0; i <= 2; ++i) {
      GLint side = 0;
      const auto pixels = texture_pixels(app::TEXCLOUD[i], side);
      EXPECT_EQ(side, params[static_cast<std::size_t>(i)].SIZE);
      EXPECT_TRUE(pixels == cloudgen::CLOUDPIXELS(params[static_cast<std::size_t>(i)])) << "texture " << i;
    }
  }
};

TEST_F(SkyJobTest, TheThreeTexturesGoInPlaceTogetherAndTheGlStateStaysAsItWas) {
  const auto before = names();
  app::SkyHandover job{app::TEXCLOUD};
  const app::SkyParams wanted = sky_of(77, 128, true);
  job.start(wanted);
  EXPECT_TRUE(job.busy());

  // The frames go on meanwhile: the sky on screen stays whole until the frame
  // that puts all three new textures in place.
  glBindTexture(GL_TEXTURE_2D, app::TEXCLOUD[1]);
  glDisable(GL_TEXTURE_2D);
  int frames = 0;
  for (; !job.step(); ++frames) {
    ASSERT_LT(frames, 100000) << "no new sky after 100 s";
    ASSERT_EQ(names(), before);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    ASSERT_EQ(static_cast<std::uint32_t>(bound), before[1]) << "an upload leaves the binding as it was";
    ASSERT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "an upload leaves the texture switch as it was";
    usleep(1000);
  }
  EXPECT_GE(frames, 2) << "one texture is handed to GL a frame";
  EXPECT_FALSE(job.busy());
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<std::uint32_t>(bound), app::TEXCLOUD[1]) << "the bound texture's successor is bound";
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  for (std::uint32_t old : before) EXPECT_FALSE(glIsTexture(old)) << "the replaced textures are deleted";
  expect_sky(wanted);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SkyJobTest, OfSkiesAskedForMeanwhileTheNewestIsMade) {
  app::SkyHandover job{app::TEXCLOUD};
  job.start(sky_of(1, 256, false));
  job.start(sky_of(2, 64, false));
  job.start(sky_of(3, 32, true));
  job.finish();
  expect_sky(sky_of(3, 32, true));
}

// A job asked for some of the textures makes and replaces those alone: the
// others keep their textures and pictures.
TEST_F(SkyJobTest, OnlyTheTexturesAskedForAreMadeAndReplaced) {
  for (std::int32_t only = 0; only <= 2; ++only) {
    SCOPED_TRACE(only);
    const auto before = names();
    const app::SkyParams old = sky_of(3, 256, false);
    app::SkyParams wanted = old;
    wanted[static_cast<std::size_t>(only)] =
        app::sky_cloud(40 + static_cast<std::uint32_t>(only), only, 256, false);
    app::SkyHandover job{app::TEXCLOUD};
    job.start(wanted, 9, app::only_sky_picture(only));
    int frames = 0;
    for (; !job.step(); ++frames) {
      ASSERT_LT(frames, 100000) << "no new texture after 100 s";
      ASSERT_EQ(names(), before);
      usleep(1000);
    }
    EXPECT_EQ(job.done(), 9u);
    EXPECT_FALSE(job.busy());
    for (std::int32_t i = 0; i <= 2; ++i) {
      const auto at = static_cast<std::size_t>(i);
      EXPECT_EQ(names()[at] != before[at], i == only) << "texture " << i;
      EXPECT_EQ(glIsTexture(before[at]) == GL_TRUE, i != only) << "texture " << i;
    }
    expect_sky(wanted);
    app::sky_settings.seed = 3;
    app::make_sky(app::TEXCLOUD);
  }
}

// A sky whose pictures do not fit in memory: the sky on screen stays, the job
// says why once, and a sky asked for after it is made. Run in a process of
// its own, with little room left in its address space.
TEST_F(SkyJobTest, ASkyTooLargeForMemoryLeavesTheSkyOnScreenAndSaysWhy) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit leaves AddressSanitizer no room for its shadow memory";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [this] {
    const auto before = names();
    leave_room(std::uint64_t{128} << 20);  // half of one 8192 picture
    app::SkyHandover job{app::TEXCLOUD};
    job.start(sky_of(1, 8192, false), 5);
    job.finish();
    const std::optional<app::SkyHandover::Failure> failure = job.take_failure();
    bool ok = failure && failure->tag == 5 && failure->why == "not enough memory for clouds of 8192 x 8192" &&
              names() == before && job.done() == 0 && !job.take_failure();
    job.start(sky_of(2, 64, false), 6);
    job.finish();
    ok = ok && job.done() == 6 && !job.take_failure() && names() != before;
    std::_Exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// An evolving texture that does not fit in memory, with a sky asked for
// meanwhile: the sky asked for still comes, and becomes the sky on screen.
TEST_F(SkyJobTest, AnEvolvingTextureTooLargeForMemoryLeavesTheSkyAskedFor) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit leaves AddressSanitizer no room for its shadow memory";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [this] {
    app::drop_skies();
    app::start_skies();
    const auto before = names();
    // The texture in view is made anew at the size of the sky on screen.
    app::sky_settings.look.size = 8192;
    app::evolve_rate = 8.0f;
    leave_room(std::uint64_t{128} << 20);  // half of one 8192 picture
    app::step_sky();
    app::SkySettings want = app::seeded_sky(app::SkySettings{}, 9);
    want.look.size = 64;
    app::ask_sky(want);
    app::evolve_rate = 0.0f;
    app::finish_sky();
    const bool ok = app::sky_settings.seeded && app::sky_settings.seed == 9 && app::sky_settings.look.size == 64 &&
                    app::last_sky_failure().empty() && names()[0] != before[0] && names()[2] != before[2];
    std::_Exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0), "not enough memory for clouds of 8192 x 8192");
}

// Each texture goes to GL in as many frames as it has bands (large ones in
// bands of rows), the sky on screen stays whole until the last of them, and
// every texture then holds the generator's bytes on its one level.
TEST_F(SkyJobTest, ALargeTextureGoesToGlInBandsOneAFrame) {
  struct Case {
    std::int32_t size;
    std::int32_t bands;
  };
  for (const Case c : {Case{64, 1}, Case{512, 1}, Case{1024, 4}, Case{2048, 4}}) {
    SCOPED_TRACE(c.size);
    ASSERT_EQ(app::upload_bands(c.size), c.bands);
    const auto before = names();
    app::SkyHandover job{app::TEXCLOUD};
    const app::SkyParams wanted = sky_of(900 + static_cast<std::uint32_t>(c.size), c.size, false);
    job.start(wanted);
    int handing_frames = 0;
    for (int frames = 0;; ++frames) {
      ASSERT_LT(frames, 1000000) << "no new sky";
      const bool was = job.handing_over();
      const bool done = job.step();
      if (was || job.handing_over() || done) ++handing_frames;
      if (done) break;
      ASSERT_EQ(names(), before);
      if (!job.handing_over()) usleep(1000);
    }
    EXPECT_EQ(handing_frames, 3 * c.bands);
    expect_sky(wanted);
    for (std::int32_t i = 0; i <= 2; ++i) {
      glBindTexture(GL_TEXTURE_2D, app::TEXCLOUD[i]);
      GLint next_level = -1;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &next_level);
      EXPECT_EQ(next_level, 0) << "texture " << i << " has one level, as at start-up";
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// The names of a save: the next free number shared by all four files.
TEST(KeepNames, TakeTheFirstNumberWhoseFourNamesAreAllFree) {
  struct Case {
    std::vector<std::string> existing;
    std::string frame;  // the frame's name save_names gives
  };
  const std::vector<Case> cases = {
      {{}, "clouds-9-frame.png"},
      {{"clouds-9-frame.png"}, "clouds-9-2-frame.png"},
      {{"clouds-9-cloud-1.png"}, "clouds-9-2-frame.png"},
      {{"clouds-9-frame.png", "clouds-9-2-cloud-2.png"}, "clouds-9-3-frame.png"},
      {{"clouds-8-frame.png", "clouds-9-2-frame.png"}, "clouds-9-frame.png"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const std::string& name : c.existing) std::ofstream(fs::path(dir.path()) / name) << "x";
    const auto names = app::save_names(dir.path(), "9");
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(fs::path(names[0]).filename(), c.frame);
    const std::string tag = c.frame.substr(0, c.frame.size() - std::string("frame.png").size());
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(fs::path(names[static_cast<std::size_t>(i) + 1]).filename(),
                tag + "cloud-" + std::to_string(i) + ".png");
  }
  // A link to nothing is taken as well: writing there would follow it.
  TempDir dir;
  fs::create_symlink(fs::path(dir.path()) / "nowhere", fs::path(dir.path()) / "clouds-9-cloud-0.png");
  EXPECT_EQ(fs::path(app::save_names(dir.path(), "9")[0]).filename(), "clouds-9-2-frame.png");
}

// P while the panel is hidden, through the window's messages: the frame drawn
// and the three textures in use, as PNG files in the save folder.
class PanelTest : public testsupport::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    for (auto& k : framework::SETKEY) k = 0;
    app::sky_settings = app::SkySettings{};
    app::sky_settings.seeded = true;
    app::sky_settings.seed = 42;
    app::sky_settings.look.size = 64;
    app::make_sky(app::TEXCLOUD);
  }
  void TearDown() override {
    app::panel_stop();
    for (auto& k : framework::SETKEY) k = 0;
    app::new_sky_timer = 0;
  }
  void message(platform::UINT m, platform::WPARAM w, platform::LPARAM l = 0) {
    framework::GLWNDPROC(framework::HWINDOW, m, w, l);
  }
  // One frame's part of the panel, as the frame loop draws it after the scene.
  void frame() {
    glClear(GL_COLOR_BUFFER_BIT);
    app::panel_frame();
  }
  // Frames until WHAT holds, for up to two minutes.
  template <class F>
  bool frames_until(F what) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!what()) {
      if (std::chrono::steady_clock::now() > end) return false;
      frame();
      usleep(1000);
    }
    return true;
  }
  // Frames until the skies asked for are on screen.
  void settle() {
    ASSERT_TRUE(frames_until([] { return !app::sky_busy(); })) << "no new sky after 2 minutes";
  }
  // The panel shown, with a frame drawn so that its window is there to point at.
  void show() {
    message(platform::WM_KEYDOWN, platform::VK_F1);
    message(platform::WM_KEYUP, platform::VK_F1);
    ASSERT_TRUE(app::panel_shown());
    frame();
    frame();
  }
  void move(int x, int y) {
    message(platform::WM_MOUSEMOVE, 0, platform::MAKELPARAM(x, y));
    frame();
  }
  void press(int x, int y) {
    move(x, y);
    message(platform::WM_LBUTTONDOWN, 1, platform::MAKELPARAM(x, y));
    frame();
  }
  void release(int x, int y) {
    message(platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(x, y));
    frame();
  }
  void click(int x, int y) {
    press(x, y);
    release(x, y);
  }
  // A key of the scene pressed for one frame of the controls.
  void tap(char key) {
    message(platform::WM_KEYDOWN, static_cast<platform::WPARAM>(key));
    app::OPENGL_KEYBOARD();
    message(platform::WM_KEYUP, static_cast<platform::WPARAM>(key));
    app::OPENGL_KEYBOARD();
  }
};

// Where the panel's controls are: its window sits at (10, 10) with Dear
// ImGui's default style and font, so its layout is fixed.
constexpr int BACK_X = 216, BACK_Y = 46;
constexpr int SEAMLESS_X = 27, SEAMLESS_Y = 103;
constexpr int ROUGHNESS_Y = 126;  // the slider runs from x 18 to 178

TEST_F(PanelTest, HiddenItTakesOnlyF1AndPAndEveryOtherKeyReachesTheScene) {
  TempDir dir;
  app::panel_start(app::PanelSettings{false, dir.path()});
  EXPECT_FALSE(app::panel_shown());
  message(platform::WM_KEYDOWN, 'A');
  EXPECT_NE(framework::SETKEY['A'], 0) << "a scene key reaches the scene";
  message(platform::WM_KEYUP, 'A');
  EXPECT_EQ(framework::SETKEY['A'], 0);

  message(platform::WM_KEYDOWN, platform::VK_F1);
  EXPECT_TRUE(app::panel_shown());
  message(platform::WM_KEYDOWN, platform::VK_F1, 1 << 30);
  EXPECT_TRUE(app::panel_shown()) << "a held F1's repeats do not toggle it";
  message(platform::WM_KEYUP, platform::VK_F1);
  message(platform::WM_KEYDOWN, platform::VK_F1);
  EXPECT_FALSE(app::panel_shown());
  EXPECT_EQ(framework::SETKEY[platform::VK_F1], 0) << "F1 is the panel's, not the scene's";

  message(platform::WM_KEYDOWN, 'P');
  EXPECT_EQ(framework::SETKEY['P'], 0);
  message(platform::WM_KEYUP, 'P');
  glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  app::panel_frame();
  ASSERT_TRUE(frames_until([] { return !app::panel_saving(); })) << "no save after 2 minutes";
  ASSERT_TRUE(app::last_save().why.empty()) << app::last_save().why;
  EXPECT_EQ(fs::path(app::last_save().path).filename(), "clouds-42-frame.png");
  for (const char* name :
       {"clouds-42-frame.png", "clouds-42-cloud-0.png", "clouds-42-cloud-1.png", "clouds-42-cloud-2.png"})
    EXPECT_GT(fs::file_size(fs::path(dir.path()) / name), 0u) << name;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// P with the panel hidden says on stderr what it wrote, or why it wrote
// nothing, as the panel says it. The frame that asks only reads the pixels
// back: the files are written on a worker and said in a later frame.
TEST_F(PanelTest, PSaysOnStderrWhatItWroteOrWhyNothing) {
  TempDir dir;
  std::ofstream(fs::path(dir.path()) / "a-file") << "x";
  struct Case {
    std::string save_dir;
    std::string said;  // the line on stderr
  };
  const std::vector<Case> cases = {
      {dir / "saves", "clouds: saved " + dir / "saves" + "/clouds-42-frame.png\n"},
      {dir / "a-file/saves", "clouds: not saved: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.save_dir);
    app::panel_start(app::PanelSettings{false, c.save_dir});
    message(platform::WM_KEYDOWN, 'P');
    message(platform::WM_KEYUP, 'P');
    testing::internal::CaptureStderr();
    frame();
    const bool saving = app::panel_saving();
    const bool said_at_once = !app::last_save().path.empty() || !app::last_save().why.empty();
    const bool written = frames_until([] { return !app::panel_saving(); });
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(saving) << "the save is written while the frames go on";
    EXPECT_FALSE(said_at_once);
    ASSERT_TRUE(written) << "no save after 2 minutes";
    EXPECT_EQ(said.substr(0, c.said.size()), c.said) << said;
    EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    const app::SaveResult& kept = app::last_save();
    if (kept.path.empty()) {
      EXPECT_EQ(said, "clouds: not saved: " + kept.why + "\n") << "the panel's words";
      EXPECT_FALSE(fs::exists(c.save_dir));
    } else {
      for (const char* name : {"frame", "cloud-0", "cloud-1", "cloud-2"})
        EXPECT_GT(fs::file_size(c.save_dir + "/clouds-42-" + name + ".png"), 0u) << name;
    }
    app::panel_stop();
  }
}

// A save still being written when the run ends is finished and said.
TEST_F(PanelTest, TheEndOfTheRunWaitsForTheSaveInHand) {
  TempDir dir;
  app::panel_start(app::PanelSettings{false, dir.path()});
  message(platform::WM_KEYDOWN, 'P');
  message(platform::WM_KEYUP, 'P');
  testing::internal::CaptureStderr();
  frame();
  app::panel_stop();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "clouds: saved " + dir.path() + "/clouds-42-frame.png\n");
  EXPECT_GT(fs::file_size(dir / "clouds-42-cloud-2.png"), 0u);
}

// R asks through the panel's own path: the seed field shows R's seed at
// once, and once its sky is on screen Back is there and returns to the sky
// before, the field with it.
TEST_F(PanelTest, TheSeedFieldAndBackFollowR) {
  app::panel_start(app::PanelSettings{false, ""});
  show();
  EXPECT_EQ(app::panel_seed_text(), "42");
  EXPECT_FALSE(app::can_go_back());
  tap('R');
  const std::uint32_t seed = app::wanted_sky().seed;
  ASSERT_NE(seed, 42u);
  frame();
  EXPECT_EQ(app::panel_seed_text(), std::to_string(seed));
  settle();
  EXPECT_EQ(app::sky_settings.seed, seed);
  EXPECT_TRUE(app::can_go_back());
  click(BACK_X, BACK_Y);
  EXPECT_EQ(app::panel_seed_text(), "42") << "the panel's Back took R's sky back";
  settle();
  EXPECT_EQ(app::sky_settings.seed, 42u);
  EXPECT_FALSE(app::can_go_back());
}

// Two drags of a slider, each showing several skies on its way, and a
// checkbox: Back undoes them in three steps, one a gesture.
TEST_F(PanelTest, BackUndoesOneGestureAStep) {
  app::panel_start(app::PanelSettings{false, ""});
  show();
  std::vector<app::CloudLook> looks = {app::sky_settings.look};
  const auto drag = [&](std::initializer_list<int> xs) {
    const int first = *xs.begin();
    press(first, ROUGHNESS_Y);
    settle();
    float shown_before = app::sky_settings.look.roughness;
    int skies = 0;
    for (int x : xs) {
      move(x, ROUGHNESS_Y);
      settle();
      if (app::sky_settings.look.roughness != shown_before) ++skies;
      shown_before = app::sky_settings.look.roughness;
    }
    release(xs.end()[-1], ROUGHNESS_Y);
    settle();
    EXPECT_GE(skies, 2) << "the drag showed its skies on its way";
    looks.push_back(app::sky_settings.look);
  };
  drag({40, 70, 100, 130});
  drag({150, 120, 90, 60});
  click(SEAMLESS_X, SEAMLESS_Y);
  settle();
  looks.push_back(app::sky_settings.look);
  ASSERT_TRUE(looks[3].seamless);
  ASSERT_NE(looks[1].roughness, looks[0].roughness);
  ASSERT_NE(looks[2].roughness, looks[1].roughness);

  for (int step = 2; step >= 0; --step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(app::can_go_back());
    click(BACK_X, BACK_Y);
    settle();
    EXPECT_EQ(app::sky_settings.look, looks[static_cast<std::size_t>(step)]);
  }
  EXPECT_FALSE(app::can_go_back()) << "three gestures, three steps back";
}

// P with cloud textures too large for the memory left: nothing is written,
// the reason is kept (and said), the GL state stays as it was. In a process
// of its own, with little room left in its address space.
TEST_F(PanelTest, ASaveThatDoesNotFitInMemorySaysSoAndWritesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit leaves AddressSanitizer no room for its shadow memory";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [this] {
    TempDir dir;
    for (std::int32_t i = 0; i <= 2; ++i) {
      GLuint name = 0;
      glGenTextures(1, &name);
      glBindTexture(GL_TEXTURE_2D, name);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8192, 8192, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
      app::TEXCLOUD[i] = name;
    }
    glBindTexture(GL_TEXTURE_2D, app::TEXCLOUD[1]);
    app::panel_start(app::PanelSettings{false, dir.path()});
    leave_room(std::uint64_t{64} << 20);
    message(platform::WM_KEYDOWN, 'P');
    message(platform::WM_KEYUP, 'P');
    app::panel_frame();
    app::panel_frame();  // the reason is said in the frame after the press, as a save's is
    GLint pack = 0, bound = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    const bool ok = app::last_save().path.empty() &&
                    app::last_save().why == "not enough memory to save the frame and the clouds" &&
                    dir.entries().empty() && pack == 4 && static_cast<GLuint>(bound) == app::TEXCLOUD[1];
    std::fflush(stderr);
    std::_Exit(ok ? 0 : 1);
  };
  EXPECT_EXIT(run(), testing::ExitedWithCode(0),
              "clouds: not saved: not enough memory to save the frame and the clouds");
}

// Whether the panel's last frame drew TEXT whole: its glyphs one after the
// other, each with the whole of its picture in the font (a glyph cut at a
// clipping edge has its picture cut too, one past the edge is not drawn).
bool drawn_whole(const char* text) {
  const ImDrawData* data = ImGui::GetDrawData();
  ImFont* font = ImGui::GetFont();
  std::vector<const ImFontGlyph*> glyphs;
  for (const char* c = text; *c; ++c)
    if (const ImFontGlyph* g = font->FindGlyph(static_cast<ImWchar>(*c)); g && g->Visible) glyphs.push_back(g);
  for (int n = 0; data && n < data->CmdListsCount; ++n) {
    const ImVector<ImDrawVert>& v = data->CmdLists[n]->VtxBuffer;
    for (int at = 0; at + 4 * static_cast<int>(glyphs.size()) <= v.Size; ++at) {
      bool all = true;
      for (std::size_t k = 0; all && k < glyphs.size(); ++k) {
        const ImDrawVert& first = v[at + 4 * static_cast<int>(k)];
        const ImDrawVert& third = v[at + 4 * static_cast<int>(k) + 2];
        all = first.uv.x == glyphs[k]->U0 && first.uv.y == glyphs[k]->V0 && third.uv.x == glyphs[k]->U1 &&
              third.uv.y == glyphs[k]->V1;
      }
      if (all) return true;
    }
  }
  return false;
}

// Each blending kind and texture the panel's choices show is shown whole.
TEST_F(PanelTest, EveryChoiceOfTheBlendingKindAndTheTextureShowsWhole) {
  struct Choice {
    std::int32_t kind, texture;
    const char *kind_name, *texture_name;
  };
  const Choice choices[] = {
      {0, 0, "0: white, soft", "0: dense banks"},
      {1, 1, "1: dark, heavy", "1: broken puffs"},
      {2, 2, "2: dark, soft edges", "2: soft haze"},
      {3, 1, "3: black silhouettes", "1: broken puffs"},
      {4, 1, "4: white, soft (alike 0)", "1: broken puffs"},
  };
  TempDir dir;
  app::panel_start(app::PanelSettings{true, dir.path()});
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.kind_name);
    app::SELTYPE = c.kind;
    app::SELMODE = c.texture;
    // A window that fits itself to what it holds is drawn from its second frame.
    for (int frame = 0; frame < 3; ++frame) app::panel_frame();
    EXPECT_TRUE(drawn_whole(c.kind_name));
    EXPECT_TRUE(drawn_whole(c.texture_name));
  }
  EXPECT_TRUE(drawn_whole("blending kind")) << "the check finds a label drawn whole";
  EXPECT_FALSE(drawn_whole("5: no such kind")) << "and no text that is not drawn";
}

// The clouds a save writes: straight alpha by default, white unless a colour
// was asked for, alpha the texture's density; as uploaded, the texture's own
// bytes. Each with the recipe that exports the same pictures.
TEST_F(PanelTest, ASaveWritesTheCloudsStraightOrAsUploaded) {
  struct Case {
    const char* what;
    bool as_uploaded, colour_given;
    std::array<std::int32_t, 3> colour;  // the look's
    std::array<std::int32_t, 3> straight;  // straight alpha's RGB
    const char* recipe_end;
  };
  const Case cases[] = {
      {"straight white",
       false,
       false,
       {150, 150, 150},
       {255, 255, 255},
       "--cloud-size 64 --rules 2 --export-format rgba"},
      {"straight in the grey asked for",
       false,
       true,
       {150, 150, 150},
       {150, 150, 150},
       "--cloud-color 969696 --export-format rgba"},
      {"straight in the panel's colour",
       false,
       false,
       {10, 200, 30},
       {10, 200, 30},
       "--cloud-color 0AC81E --rules 2 --export-format rgba"},
      {"as uploaded",
       true,
       false,
       {150, 150, 150},
       {},
       "--cloud-size 64 --rules 2 --as-uploaded --export-format rgba"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    app::sky_settings.look.r = c.colour[0];
    app::sky_settings.look.g = c.colour[1];
    app::sky_settings.look.b = c.colour[2];
    app::sky_settings.colour_given = c.colour_given;
    app::make_sky(app::TEXCLOUD);
    TempDir dir;
    std::string why;
    ASSERT_NE(app::save_view(dir.path(), "42", c.as_uploaded, why), "") << why;
    for (std::int32_t i = 0; i <= 2; ++i) {
      const std::string name = dir / ("clouds-42-cloud-" + std::to_string(i) + ".png");
      const auto saved = testsupport::read_png(name, 4);
      ASSERT_TRUE(saved) << name;
      const std::vector<std::uint8_t> texture =
          cloudgen::CLOUDPIXELS(app::sky_cloud(42, i, app::sky_settings.look));
      ASSERT_EQ(saved->pixels.size(), texture.size());
      if (c.as_uploaded) {
        EXPECT_TRUE(saved->pixels == texture) << name;
      } else {
        bool right = true;
        for (std::size_t t = 0; t < texture.size(); t += 4)
          right = right && saved->pixels[t] == c.straight[0] && saved->pixels[t + 1] == c.straight[1] &&
                  saved->pixels[t + 2] == c.straight[2] && saved->pixels[t + 3] == texture[t + 3];
        EXPECT_TRUE(right) << name;
      }
      std::string recipe;
      EXPECT_EQ(app::read_png_text(name, app::RECIPE_KEY, recipe), "");
      EXPECT_EQ(recipe.substr(recipe.size() - std::string(c.recipe_end).size()), c.recipe_end) << recipe;
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(DriftSpeed, TheUsualSpeedStepsAsAlwaysAndZeroStandsStill) {
  for (float t : {0.0f, -0.0025f, -0.5f, -0.9990f, -0.99999f}) {
    EXPECT_EQ(app::next_time(t, 1.0f), app::next_time(t));
    EXPECT_EQ(app::next_time(t, 0.0f), t);
    const float twice = app::next_time(t, 2.0f);
    EXPECT_GT(twice, -1.0f);
    EXPECT_NEAR(twice <= t ? t - twice : t - twice + 1.0f, 0.005f, 1e-6f);
  }
}

}  // namespace
