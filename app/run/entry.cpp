// SPDX-License-Identifier: MIT
// The demo's entry and its frame loop (see entry.hpp), with what the command
// line adds around them: cloud export without a window, the headless driver,
// the window's size, screenshots, the frame-rate title, the benchmark line,
// and signals that end the loop as Escape does.
#include "app/run/entry.hpp"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/demo/app_state.hpp"
#include "app/demo/frame.hpp"
#include "app/demo/recipe.hpp"
#include "app/demo/scene.hpp"
#include "app/demo/skybox.hpp"
#include "app/demo/sun.hpp"
#include "app/output/cube_faces.hpp"
#include "app/output/output_file.hpp"
#include "app/output/png_file.hpp"
#include "app/output/progress.hpp"
#include "app/output/recorder.hpp"
#include "app/panel/panel.hpp"
#include "app/run/process_tuning.hpp"
#include "app/run/run_figures.hpp"
#include "app/run/signals_and_streams.hpp"
#include "app/sky/cpu_budget.hpp"
#include "app/sky/sky.hpp"
#include "framework/render/gl_setup.hpp"
#include "framework/render/lights.hpp"
#include "framework/window/framework_state.hpp"
#include "framework/window/gl_window.hpp"
#include "platform/win32.hpp"

namespace app {

namespace {

constexpr std::int32_t DEFAULT_WIDTH = 800;
constexpr std::int32_t DEFAULT_HEIGHT = 600;
// The largest drawable the window layer makes (SDL refuses larger windows).
constexpr std::int32_t LARGEST_DRAWABLE = 16384;

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

int fail(const std::string& why, int code) {
  std::fprintf(stderr, "clouds: %s\n", why.c_str());
  std::fflush(stderr);
  return code;
}

// Whether a display can be opened. SDL's video set-up tries its drivers in
// turn; without a session the Wayland one's libwayland-client prints "error:
// XDG_RUNTIME_DIR is invalid or not set in the environment.", which tells a
// user nothing the message below does not say better, so unless --verbose is
// given the set-up runs with stderr closed off.
bool display_ready(bool quiet) {
  const QuietStderr q(quiet);
  return platform::GetSystemMetrics(platform::SM_CXSCREEN) > 0;
}

// The message for a machine without a display, naming the ways out.
std::string no_display_message() {
  const char* display = std::getenv("DISPLAY");
  std::string why = display && *display
                        ? std::string("no display could be opened: no X server answers at DISPLAY=") + display
                        : "no display could be opened: DISPLAY is not set";
  return why +
         ".\n  Run it on a desktop, set DISPLAY to a running X server (for example DISPLAY=:0),"
         "\n  or add --headless to draw without a display, with --frames to end the run, for example"
         "\n  clouds --headless --frames 100 --screenshot sky.png";
}

// The frame-rate title: a WM_TIMER with FPS_TIMER every FPS_INTERVAL ms for
// the window procedure's title step, and one frame counted per frame.
class FpsTicker {
 public:
  explicit FpsTicker(bool on) : on_(on), last_(Clock::now()) {
    if (on_) framework::VIEWFPS = true;
  }
  // Before a frame: post the tick when its time has come.
  std::int32_t before_frame() {
    if (on_ && ms_since(last_) >= framework::FPS_INTERVAL) {
      last_ = Clock::now();
      platform::PostMessageA(framework::HWINDOW, platform::WM_TIMER, framework::FPS_TIMER, 0);
    }
    return framework::FPSCOUNT;
  }
  // After it: count it, and print the rate when the title step ran (it
  // leaves the count at 0, from at least 1).
  void after_frame(std::int32_t count_before) {
    if (!on_) return;
    const bool ticked = framework::FPSCOUNT != count_before;
    // The rate the title now shows, as the framework keeps it.
    if (ticked) print_out("fps " + std::to_string(framework::FPSRATE) + "\n");
    framework::FPSCOUNT = framework::checked_add(framework::FPSCOUNT, 1);
  }

 private:
  bool on_;
  Clock::time_point last_;
};

// Exports the clouds without any window or GL context. A signal ends it at
// the next band or part of its work, with no file written and the shell's
// code for the signal (128 + its number).
int export_clouds(const RunOptions& o) {
  // The pictures are made from the sky seed, or from three generator seeds.
  std::array<std::uint32_t, 3> seeds{};
  std::string seed_option;
  if (o.cloud_seeds) {
    seeds = *o.cloud_seeds;
    seed_option = "--cloud-seeds " + std::to_string(seeds[0]) + "," + std::to_string(seeds[1]) + "," +
                  std::to_string(seeds[2]);
  } else {
    const std::uint32_t seed = o.seed ? *o.seed : clock_seed();
    if (o.verbose) std::fprintf(stderr, "clouds: seed %u\n", seed);
    for (std::int32_t i = 0; i <= 2; ++i) seeds[i] = cloudgen::DERIVEDSEED(seed, i);
    seed_option = "--seed " + std::to_string(seed);
  }
  ExportSettings how;
  how.straight = !o.form.as_uploaded;
  how.colour = straight_colour(o.look, o.form.colour_given);
  how.zlib_parts = o.form.old_recipe;
  how.level = o.png_level;
  how.formats = o.form.formats;
  how.normal_strength = o.form.normal_strength;
  const SunSettings sun{o.sun, o.sun_light};
  if (o.sun) how.light = o.sun_light;
  how.recipe = cloud_recipe(seed_option + sun_options(sun), o.look, o.form, o.png_level);
  const Clock::time_point start = Clock::now();
  const std::string error = export_sky(o.export_dir, seeds, o.look, how, is_stop_requested);
  if (error == EXPORT_STOPPED)
    return fail("the export was interrupted by a signal; no file was written", 128 + pending_stop_signal());
  if (!error.empty()) return fail(error, FAILURE_EXIT_CODE);
  if (o.verbose)
    std::fprintf(stderr, "clouds: three clouds of %d x %d made and written in %.1f ms\n", o.look.size, o.look.size,
                 ms_since(start));
  return 0;
}

// The first frame's state as the options give it; "" or why it cannot be had.
std::string apply_start_state(const RunOptions& o) {
  if (o.look.size != CloudLook{}.size) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    if (o.look.size > largest)
      return "--cloud-size " + std::to_string(o.look.size) + " is larger than the driver's largest texture (" +
             std::to_string(largest) + ")";
  }
  if (o.blend) SELTYPE = *o.blend;
  if (o.texture) SELMODE = *o.texture;
  if (o.thickness) SELVOLUME = *o.thickness;
  evolve_rate = o.evolve;
  if (o.view_angles) std::tie(framework::XROT, framework::YROT) = *o.view_angles;
  if (o.depth) framework::DEPTH = *o.depth;
  if (o.clock) {
    // Drawn as a running frame: the running sky colour, the clock as given.
    TIME = *o.clock;
    hold_clock = true;
    drawn_any = true;
    OPENGL_DRAW2D();
  }
  return {};
}

// The drawable size asked for; "" or why it cannot be had.
std::string window_size(const RunOptions& o, std::int32_t& width, std::int32_t& height) {
  width = DEFAULT_WIDTH;
  height = DEFAULT_HEIGHT;
  if (o.skybox_size > 0) {  // a headless drawable just large enough for a cube face
    // Past the largest drawable none could be made: the window is made as
    // always, so that the driver can be asked and the side refused.
    if (o.skybox_size <= LARGEST_DRAWABLE) width = height = o.skybox_size;
    return {};
  }
  if (o.size_w <= 0) return {};
  width = o.size_w;
  height = o.size_h;
  if (o.headless) return {};
  const std::int32_t sw = platform::GetSystemMetrics(platform::SM_CXSCREEN);
  const std::int32_t sh = platform::GetSystemMetrics(platform::SM_CYSCREEN);
  if (width <= sw && height <= sh) return {};
  return "--size " + std::to_string(width) + "x" + std::to_string(height) + " is larger than the screen (" +
         std::to_string(sw) + "x" + std::to_string(sh) + ")";
}

// The path of NAME.png in DIR.
std::string png_in(const std::string& dir, const char* name) {
  return dir + (dir.back() == '/' ? "" : "/") + name + ".png";
}

// The sky around the camera as cube faces and/or a panorama, drawn in the
// headless window made for it, written as one set. The exit code.
int export_skybox(const RunOptions& o) {
  const std::int32_t side = o.skybox_size;
  GLint largest[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, largest);
  if (side > largest[0] || side > largest[1])
    return fail("--skybox-size " + std::to_string(side) + " is larger than the driver's largest viewport (" +
                    std::to_string(std::min(largest[0], largest[1])) + ")",
                BAD_OPTION_EXIT_CODE);
  if (side > framework::WIDTH || side > framework::HEIGHT)
    return fail("--skybox-size " + std::to_string(side) + " is larger than the largest drawable (" +
                    std::to_string(std::min(framework::WIDTH, framework::HEIGHT)) + ")",
                BAD_OPTION_EXIT_CODE);
  OutputSet set;
  std::vector<std::string> paths;
  for (const std::string* dir : {&o.skybox_dir, &o.panorama_dir}) {
    if (dir->empty()) continue;
    if (std::string error = set.make_folder(*dir); !error.empty()) return fail(error, FAILURE_EXIT_CODE);
  }
  if (!o.skybox_dir.empty())
    for (const char* name : CUBE_FACE_NAMES) paths.push_back(png_in(o.skybox_dir, name));
  if (!o.panorama_dir.empty()) paths.push_back(png_in(o.panorama_dir, "panorama"));
  for (const std::string& path : paths)
    if (std::string why = check_output_file(path); !why.empty())
      return fail("cannot write the sky: " + why, FAILURE_EXIT_CODE);

  // The clock of the first frame, named in the recipe so that it draws the same.
  const float clock = o.clock ? *o.clock : next_time(TIME, drift_speed);
  const Clock::time_point start = Clock::now();
  const CubeFaces faces = draw_skybox(side, o.skybox_scene, clock);
  std::vector<PngPicture> pictures;
  const std::string recipe = skybox_recipe(side, o.skybox_scene, clock, o.panorama_width);
  const auto picture_of = [&](std::int32_t width, std::int32_t height, const std::vector<std::uint8_t>& pixels) {
    PngPicture picture;
    picture.width = width;
    picture.height = height;
    picture.channels = 3;
    picture.pixels = pixels;
    picture.level = o.png_level;
    picture.text_key = RECIPE_KEY;
    picture.text = recipe;
    return picture;
  };
  std::vector<std::uint8_t> panorama;  // the pictures only point at their pixels
  try {
    if (!o.skybox_dir.empty())
      for (const std::vector<std::uint8_t>& face : faces) pictures.push_back(picture_of(side, side, face));
    if (!o.panorama_dir.empty()) {
      panorama = equirectangular(faces, side, o.panorama_width);
      pictures.push_back(picture_of(o.panorama_width, o.panorama_width / 2, panorama));
    }
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for the sky's pictures", FAILURE_EXIT_CODE);
  }
  if (is_stop_requested())
    return fail("the export was interrupted by a signal; no file was written", 128 + pending_stop_signal());
  for (std::size_t i = 0; i < paths.size(); ++i)
    if (std::string error = set.add(paths[i], [&](std::FILE* file) { return write_png(file, pictures[i]); });
        !error.empty())
      return fail(error, FAILURE_EXIT_CODE);
  if (std::string error = set.commit(); !error.empty()) return fail(error, FAILURE_EXIT_CODE);
  if (o.verbose)
    std::fprintf(stderr, "clouds: the sky's %zu pictures (faces of %d) made and written in %.1f ms\n", paths.size(),
                 side, ms_since(start));
  return 0;
}

// How long the start-up's stages took, in ms.
struct StartupTimes {
  double loading = 0;  // process start to the run's start: the program and its libraries
  double display = 0, window = 0, textures = 0, first_draw = 0;
  double question = -1;  // how long the question waited for its answer; -1: not asked
  double first_frame = 0;  // since the process started, but for the question's wait
};

// One frame of a record: drawn into a buffer of the recorder and handed to
// it; also kept in KEEP when asked. Returns ACTIVE as FRAME does.
bool recorded_frame(Recorder& record, std::vector<std::uint8_t>* keep) {
  std::optional<FramePixels> buffer = record.buffer();
  if (!buffer) return draw_frame(keep);  // writing failed: this is the run's last frame
  // A frame kept for a screenshot is RGB, as the screenshot is.
  const bool active = draw_frame(&*buffer, keep ? PixelOrder::RGB : record.order());
  if (buffer->empty()) {  // the window went in this pass and took its picture along
    record.give_back(std::move(*buffer));
    return active;
  }
  if (keep) *keep = *buffer;
  record.add(std::move(*buffer), record.takes_recipes() ? frame_recipe() : std::string());
  return active;
}

// What the frame loop did: frames drawn, and the seconds from the first
// frame's start to the last frame's end.
struct LoopFigures {
  std::int64_t frames = 0;
  double seconds = 0;
};

// The frame loop: until ACTIVE goes, --frames (or a loop's frames) are done
// or a stop is asked (a signal, a closed stdout, a record that can no longer
// be written), each ending the run as Escape does once the frame in progress
// is drawn. With RECORD every frame drawn goes to it.
LoopFigures frame_loop(const RunOptions& o, StartupTimes& times, StartupTuning& tuning,
                       std::vector<std::uint8_t>* keep, Recorder* record, ProgressLine* progress) {
  FpsTicker fps(o.fps);
  const std::int64_t last = o.loop ? LOOP_LENGTH : o.frames;
  std::int64_t frames = 0;
  bool first = true;
  const Clock::time_point start = Clock::now();
  for (;;) {
    if (o.loop) loop_frame = frames;
    const std::int32_t counted = fps.before_frame();
    const bool active = record ? recorded_frame(*record, keep) : draw_frame(keep);
    fps.after_frame(counted);
    if (progress) progress->update(record->added());
    if (first) {
      first = false;
      // Where the figure is shown, it counts the frame drawn, not only handed
      // over: the display-free driver's swap does not wait for the drawing.
      if (o.benchmark > 0 || o.verbose) glFinish();
      times.first_draw = ms_since(start);
      // The time a user takes to answer is no start-up time of the program's.
      const double since_start = process_ms();
      times.first_frame = since_start - std::max(times.question, 0.0);
      tuning.finish();
      if (record) hold_large_blocks();
      if (o.verbose) {
        char answer[160] = "";
        if (times.question >= 0)
          std::snprintf(answer, sizeof answer,
                        ", not counting the %.1f ms the question waited for its answer (%.1f ms in all)",
                        times.question, since_start);
        std::fprintf(stderr,
                     "clouds: start-up: loading %.1f ms, display %.1f ms, window and GL context %.1f ms, "
                     "GL set-up, pictures and clouds %.1f ms, first frame %.1f ms; first frame shown "
                     "%.1f ms after the process started%s\n",
                     times.loading, times.display, times.window, times.textures, times.first_draw,
                     times.first_frame, answer);
      }
    }
    if (active) ++frames;
    // A scripted run, or one asked to stop, ends exactly as Escape ends it.
    if (active && ((last > 0 && frames == last) || is_stop_requested() || (record && record->failed())))
      platform::SendMessageA(framework::HWINDOW, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
    if (!framework::ACTIVE) break;
  }
  return {frames, ms_since(start) / 1000.0};
}

// The last frame (RGB, rows from the bottom) with its RECIPE as FILE; "" or
// what went wrong.
std::string write_screenshot(const std::string& file, const std::vector<std::uint8_t>& picture,
                             const std::string& recipe, std::int32_t level) {
  PngPicture shot;
  shot.text_key = RECIPE_KEY;
  shot.text = recipe;
  shot.level = level;
  shot.width = framework::WIDTH;
  shot.height = framework::HEIGHT;
  shot.channels = 3;
  shot.bottom_up = true;
  shot.pixels = picture;
  return write_png(file, shot);
}

// What a run has opened on the display, let go of in one place however the
// run ends (a step that fails, the loop's end, an exception unwinding it):
// the panel, then the window with its GL context. On a real display a stop
// signal is watched meanwhile, so that a display that does not answer cannot
// hold the run (watch_stop).
class RunDisplay {
 public:
  explicit RunDisplay(bool watched) : watched_(watched) {
    if (watched_) watch_stop(true);
  }
  ~RunDisplay() { close(); }
  RunDisplay(const RunDisplay&) = delete;
  RunDisplay& operator=(const RunDisplay&) = delete;

  void window_opened() { window_ = true; }
  void panel_started() { panel_ = true; }

  // For a step that needs no display and may take long (making large
  // clouds): a stop signal meanwhile counts from the step's end.
  template <class STEP>
  void unwatched(const STEP& step) {
    if (watched_) watch_stop(false);
    try {
      step();
    } catch (...) {
      if (watched_) watch_stop(true);
      throw;
    }
    if (watched_) watch_stop(true);
  }

  void close() {
    if (panel_) panel_stop();
    if (window_) framework::DELETEOGLWINDOW();
    panel_ = window_ = false;
    if (watched_) watch_stop(false);
    watched_ = false;
  }

  // Closes, then says WHY and returns CODE: a run that ends early.
  int end(const std::string& why, int code) {
    close();
    return fail(why, code);
  }

 private:
  bool watched_;
  bool window_ = false, panel_ = false;
};

// A step that ended the run early: why, and the exit code (0: it did not).
struct Ending {
  std::string why;
  int code = 0;
};

// The output files named are checked before any window opens.
std::string check_outputs(const RunOptions& o) {
  if (!o.screenshot.empty())
    if (std::string why = check_output_file(o.screenshot); !why.empty())
      return "cannot write the screenshot: " + why;
  if (!o.record.empty())
    if (std::string why = can_record(o.record); !why.empty()) return "cannot record: " + why;
  return {};
}

// Whether the display (or, headless, the display-free driver) is there.
bool open_display(const RunOptions& o, StartupTimes& times) {
  const Clock::time_point stage = Clock::now();
  // The display-free driver draws with the same Mesa as a window would.
  if (o.headless) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (!display_ready(!o.verbose)) return false;
  times.display = ms_since(stage);
  return true;
}

// How the start-up sky is made: seeded or from the clock, with its look.
void set_sky(const RunOptions& o) {
  sky_settings.seeded = !o.cloud_seeds && (o.seed.has_value() || o.look.seamless || o.verbose);
  sky_settings.seed = o.seed ? *o.seed : (sky_settings.seeded ? clock_seed() : 0);
  sky_settings.seeds_given = o.cloud_seeds.has_value();
  if (o.cloud_seeds) sky_settings.seeds = *o.cloud_seeds;
  sky_settings.look = o.look;
  sky_settings.colour_given = o.form.colour_given;
  sky_settings.verbose = o.verbose;
  sun_settings.on = o.sun;
  sun_settings.light = o.sun_light;
}

// The full-screen question, unless the options answered it; how long it
// waited for the answer goes into TIMES.
std::int32_t ask_full_screen(const RunOptions& o, StartupTimes& times) {
  if (o.answer) return o.answer;
  // Before the answer nothing is drawn or written: a signal ends it all at once.
  set_stop_at_once(true);
  const Clock::time_point asked = Clock::now();
  const std::int32_t answer =
      platform::MessageBoxA(0, QUESTION_TEXT, QUESTION_CAPTION, platform::MB_YESNO | platform::MB_ICONQUESTION);
  times.question = ms_since(asked);
  set_stop_at_once(false);
  return answer;
}

void open_window(std::int32_t width, std::int32_t height, StartupTimes& times, RunDisplay& display) {
  const Clock::time_point stage = Clock::now();
  framework::OGLWINDOWSETTING(framework::ARROW, "", framework::GENERIC, "");
  framework::CREATEOGLWINDOW(WINDOW_TITLE, width, height, 32, framework::FULLSCREEN);
  display.window_opened();
  times.window = ms_since(stage);
}

// The GL set-up, the first frame's state, the scene's textures and the
// clouds, and the panel: everything the first frame draws.
Ending prepare_frames(const RunOptions& o, StartupTimes& times, RunDisplay& display) {
  const Clock::time_point stage = Clock::now();
  set_up_gl();
  if (std::string why = apply_start_state(o); !why.empty()) return {why, BAD_OPTION_EXIT_CODE};
  try {
    display.unwatched(OPENGL_CREATELIST);
  } catch (const std::bad_alloc&) {
    return {no_memory_for_clouds(o.look.size), FAILURE_EXIT_CODE};
  }
  times.textures = ms_since(stage);
  sky_view = o.sky_view;
  // A skybox or panorama is drawn in the window just made, with no panel.
  if (!o.skybox_dir.empty() || !o.panorama_dir.empty()) return {};
  panel_start(PanelSettings{o.panel, o.save_dir});
  display.panel_started();

  // A loop's first frame is drawn over the same sky colour as every later
  // one (the start-up colour would show only in it), so that it follows on
  // from the last without a flash.
  if (o.loop) OPENGL_DRAW2D();
  return {};
}

// The record, when asked for, started with its progress line; "" or why not.
std::string start_record(const RunOptions& o, std::optional<Recorder>& record,
                         std::optional<ProgressLine>& progress) {
  if (o.record.empty()) return {};
  // Frames are encoded on as many of the process's CPUs as they need.
  record.emplace(RecordSettings{o.record, framework::WIDTH, framework::HEIGHT, o.quality, o.record_fps,
                                static_cast<std::int32_t>(std::min<std::size_t>(usable_cpus(), MOST_ENCODERS))});
  if (std::string error = record->start(); !error.empty()) {
    record.reset();
    return error;
  }
  progress.emplace("recording", "frames", o.loop ? LOOP_LENGTH : o.frames);
  return {};
}

// The screenshot's memory is had before the first frame, or the run ends.
std::string hold_screenshot(const RunOptions& o, std::vector<std::uint8_t>& picture) {
  if (o.screenshot.empty()) return {};
  try {
    picture.reserve(static_cast<std::size_t>(framework::WIDTH) * framework::HEIGHT * 3);
  } catch (const std::bad_alloc&) {
    return "not enough memory for a screenshot of " + std::to_string(framework::WIDTH) + " x " +
           std::to_string(framework::HEIGHT);
  }
  return {};
}

// After the display has gone: the screenshot written, the record completed,
// the benchmark's line; the run's exit code.
int finish_outputs(const RunOptions& o, const LoopFigures& run, const StartupTimes& times,
                   const std::vector<std::uint8_t>& picture, const std::string& recipe, Recorder* record,
                   ProgressLine* progress) {
  int rc = 0;
  if (!picture.empty())
    if (std::string error = write_screenshot(o.screenshot, picture, recipe, o.png_level); !error.empty())
      rc = fail(error, FAILURE_EXIT_CODE);
  // Signals are still caught: one while the record is completed ends nothing.
  // A record's frames are done once written: the wait for the last ones
  // queued counts in the run's time.
  double seconds = run.seconds;
  if (record) {
    const Clock::time_point finishing = Clock::now();
    const std::string error = record->finish();
    seconds += ms_since(finishing) / 1000.0;
    progress->end(record->written());
    if (!error.empty()) rc = fail(error, FAILURE_EXIT_CODE);
  }

  if (o.benchmark > 0) {
    // The frames drawn, not those asked for: a run stopped early says so.
    print_out(
        benchmark_line(run.frames, seconds, times.first_frame, peak_resident_mib(), run.frames < o.benchmark));
  }
  return rc;
}

}  // namespace

bool draw_frame(std::vector<std::uint8_t>* PICTURE, PixelOrder ORDER) {
  glClear(GL_COLOR_BUFFER_BIT);
  framework::SETGLMSG();
  OPENGL_DRAW();
  // A window closed in this pass took its picture with it; the one before stays.
  if (PICTURE && platform::IsWindow(framework::HWINDOW)) {
    PICTURE->resize(static_cast<std::size_t>(framework::WIDTH) * framework::HEIGHT * pixel_bytes(ORDER));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, framework::WIDTH, framework::HEIGHT, ORDER == PixelOrder::RGB ? GL_RGB : GL_BGRA,
                 GL_UNSIGNED_BYTE, PICTURE->data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
  }
  panel_frame();
  platform::SwapBuffers(framework::DCWINDOW);
  return framework::ACTIVE;
}

void set_up_gl() {
  // 7/15, 11/15, 1: the sky blue (119, 187, 255)/255 of the first frame.
  framework::OPENGL_INIT(100.0, 0.0, 0.4666666666666667, 0.7333333333333333, 1.0);
  framework::SETGLREFRACTIVE();
  framework::SETGLLIGHT(GL_LIGHT0, 0.0f, 0.0f, 0.0f, 0.1f);
}

int run_demo(const RunOptions& OPTIONS) {
  const RunOptions& o = OPTIONS;
  if (!o.export_dir.empty()) return export_clouds(o);
  if (std::string why = check_outputs(o); !why.empty()) return fail(why, FAILURE_EXIT_CODE);

  StartupTimes times;
  times.loading = process_ms();
  RunDisplay display(!o.headless);
  if (!open_display(o, times)) return display.end(no_display_message(), FAILURE_EXIT_CODE);
  std::int32_t width = 0, height = 0;
  if (std::string why = window_size(o, width, height); !why.empty()) return display.end(why, BAD_OPTION_EXIT_CODE);
  set_sky(o);
  framework::FULLSCREEN = ask_full_screen(o, times) != platform::IDNO;

  // Made just before the GL driver is loaded with the first window.
  StartupTuning tuning(o.tune_startup);
  open_window(width, height, times, display);
  if (Ending e = prepare_frames(o, times, display); e.code) return display.end(e.why, e.code);
  if (!o.skybox_dir.empty() || !o.panorama_dir.empty()) {
    const int rc = export_skybox(o);
    display.close();
    return rc;
  }
  std::optional<Recorder> record;
  std::optional<ProgressLine> progress;
  if (std::string why = start_record(o, record, progress); !why.empty()) return display.end(why, FAILURE_EXIT_CODE);
  std::vector<std::uint8_t> picture;
  if (std::string why = hold_screenshot(o, picture); !why.empty()) return display.end(why, FAILURE_EXIT_CODE);

  const LoopFigures run = frame_loop(o, times, tuning, o.screenshot.empty() ? nullptr : &picture,
                                     record ? &*record : nullptr, progress ? &*progress : nullptr);
  // The last frame's recipe is read while everything it tells is as drawn.
  const std::string recipe = picture.empty() ? std::string() : frame_recipe();
  display.close();
  return finish_outputs(o, run, times, picture, recipe, record ? &*record : nullptr,
                        progress ? &*progress : nullptr);
}

}  // namespace app
