// SPDX-License-Identifier: MIT
// A program that makes one fault of its own on purpose, for checking that the
// sanitizer runs still report our faults where they pass through SDL: the
// suppressions name only the GL driver's libraries, and the checks switched off
// for the programs that load the driver stay on for the others.
// Builds on SDL's surfaces; run with one word: "sdl-leak" or "mismatch".
#include <SDL.h>

#include <cstdlib>
#include <cstring>

namespace {

// Kept where the compiler cannot drop the call that fills it.
void* volatile kept;

// Surfaces never freed, whose memory SDL takes. Several, made one after the
// other in the same frames: the last one's address may stay behind in stack
// memory that the leak check's own frames reuse and so count as reachable, but
// each later call writes over the earlier ones' addresses.
[[gnu::noinline]] bool leak_surfaces() {
  for (int i = 0; i < 8; ++i)
    if (SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888) == nullptr) return false;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  if (std::strcmp(argv[1], "sdl-leak") == 0) {
    return leak_surfaces() ? 0 : 2;
  }
  if (std::strcmp(argv[1], "mismatch") == 0) {
    int* value = new int(7);
    kept = value;
    std::free(kept);  // NOLINT: the fault this probe is for
    return 0;
  }
  return 2;
}
