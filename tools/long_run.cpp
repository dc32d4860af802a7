// SPDX-License-Identifier: MIT
// A long headless run of the demo: the program's own window, start-up and
// frame routine (app::FRAME) on SDL's offscreen video driver, in a small
// window so that a hundred thousand frames take minutes. It samples resident
// memory as it goes and, at the end, compares the last frame with the one 200
// frames before it: the clouds must still be drifting.
//
//   long_run [FRAMES [WIDTH HEIGHT]]      (defaults 100000, 96 x 72)
//
// Prints "frame seconds rss_mib" samples and a summary; exits 1 when memory
// grew after warm-up by more than a tenth or the two frames are the same.
// SIGINT or SIGTERM ends the run early: 200 more frames, then the summary.
#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/demo/scene.hpp"
#include "app/run/entry.hpp"
#include "framework/window/framework_state.hpp"
#include "framework/window/gl_window.hpp"

namespace {

volatile std::sig_atomic_t stop_requested = 0;
extern "C" void request_stop(int) { stop_requested = 1; }

double resident_mib() {
  long pages = 0, resident = 0;
  if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

// The frame just presented, as the window shows it.
std::vector<unsigned char> shown_frame(int width, int height) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_FRONT);
  if (glGetError() != GL_NO_ERROR) glReadBuffer(GL_BACK);  // a surface with one buffer
  glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  glReadBuffer(GL_BACK);
  return pixels;
}

long parse(const char* text, long low, long high, const char* what) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (!end || *end || value < low || value > high) {
    std::fprintf(stderr, "long_run: %s must be from %ld to %ld, not '%s'\n", what, low, high, text);
    std::exit(2);
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  long frames = argc > 1 ? parse(argv[1], 400, 100000000, "FRAMES") : 100000;
  const int width = argc > 3 ? static_cast<int>(parse(argv[2], 64, 8192, "WIDTH")) : 96;
  const int height = argc > 3 ? static_cast<int>(parse(argv[3], 64, 8192, "HEIGHT")) : 72;
  constexpr long APART = 200;

  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // The scene's pictures are read from the current folder, as the demo does.
  std::filesystem::current_path(std::filesystem::path(CLOUDS_SOURCE_DIR) / "app" / "demo" / "pictures");

  // The demo's start-up (app::RUN's, answered "windowed", at this size).
  framework::OGLWINDOWSETTING(framework::ARROW, "", framework::GENERIC, "");
  framework::CREATEOGLWINDOW(app::WINDOW_TITLE, width, height, 32, false);
  app::set_up_gl();
  app::OPENGL_CREATELIST();

  std::signal(SIGINT, request_stop);
  std::signal(SIGTERM, request_stop);

  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  const long sample_every = std::max(1L, frames / 100);
  const long warm_up = frames / 10;
  double warm_mib = 0, peak_after_warm_up = 0;
  std::vector<unsigned char> earlier, last;
  for (long frame = 1; frame <= frames; ++frame) {
    if (!app::draw_frame()) {
      std::fprintf(stderr, "long_run: the demo ended by itself at frame %ld\n", frame);
      return 1;
    }
    if (stop_requested && frame < frames - APART) {
      stop_requested = 0;
      frames = frame + APART;
      std::fprintf(stderr, "long_run: ending early, at frame %ld\n", frames);
    }
    if (frame == frames - APART) earlier = shown_frame(width, height);
    if (frame == frames) last = shown_frame(width, height);
    if (frame % sample_every == 0 || frame == warm_up) {
      const double mib = resident_mib();
      const double seconds = std::chrono::duration<double>(clock::now() - start).count();
      if (frame % sample_every == 0) std::printf("%ld %.1f %.1f\n", frame, seconds, mib);
      std::fflush(stdout);
      if (frame == warm_up) warm_mib = mib;
      if (frame >= warm_up) peak_after_warm_up = std::max(peak_after_warm_up, mib);
    }
  }
  const double seconds = std::chrono::duration<double>(clock::now() - start).count();
  framework::DELETEOGLWINDOW();

  std::size_t differing = 0;
  for (std::size_t i = 0; i < last.size(); i += 3)
    if (last[i] != earlier[i] || last[i + 1] != earlier[i + 1] || last[i + 2] != earlier[i + 2]) ++differing;
  const double growth = warm_mib > 0 ? peak_after_warm_up / warm_mib : 0;
  std::printf(
      "summary: %ld frames at %d x %d in %.0f s (%.1f frames/s); resident %.1f MiB at frame %ld, peak after it "
      "%.1f MiB (x%.3f); last frame and frame %ld differ in %zu of %zu pixels\n",
      frames, width, height, seconds, static_cast<double>(frames) / seconds, warm_mib, warm_up, peak_after_warm_up,
      growth, frames - APART, differing, last.size() / 3);
  const bool flat = warm_mib == 0 || growth <= 1.10;  // ended before warm-up: nothing to compare
  const bool drifting = differing > 0;
  if (!flat) std::printf("FAIL: memory grew after warm-up\n");
  if (!drifting) std::printf("FAIL: the clouds no longer drift\n");
  return flat && drifting ? 0 : 1;
}
