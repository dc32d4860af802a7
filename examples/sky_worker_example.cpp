// SPDX-License-Identifier: MIT
// The next sky made on a worker thread while frames run, as a game engine
// would: a frame never waits for the generator; it checks whether the next
// picture is ready and, once it is, takes it (where an engine uploads it to
// its texture) and starts the one after. The look here uses the cover curve
// for a sky that clears up picture by picture. Builds on the cloudgen
// library's C++ interface and the standard thread support only.
//
//   sky_worker_example [SIZE [SKIES]]    (512 4)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include <cloudgen/cloudgen.hpp>

namespace {

// The sky for picture `index`: puffs that thin out as index grows.
cloudgen::Params sky(int size, int index) {
  cloudgen::Params p;
  p.size = size;
  p.mode = cloudgen::Mode::broken_puffs;
  p.seed = cloudgen::derived_seed(2024, index);
  p.seamless = true;  // a sky texture tiles
  p.cover_curve = true;  // the share of clear sky, and how hard the edges are
  p.coverage = 0.8f - 0.1f * static_cast<float>(index % 6);
  p.sharpness = 0.9f;
  p.color = {250, 250, 255};
  p.straight_alpha = true;  // blend with the alpha alone
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  const int size = argc > 1 ? std::atoi(argv[1]) : 512;
  const int skies = argc > 2 ? std::atoi(argv[2]) : 4;
  if (cloudgen::check(sky(size, 0)) != cloudgen::ErrorCode::ok || skies < 1) {
    std::fprintf(stderr, "sky_worker_example: size %d outside %d..%d, or no skies\n", size, cloudgen::min_size,
                 cloudgen::max_size);
    return 2;
  }
  std::vector<std::uint8_t> shown = cloudgen::generate(sky(size, 0));  // the first sky, before the first frame
  auto next = std::async(std::launch::async, [=] { return cloudgen::generate(sky(size, 1)); });
  int made = 1, frames = 0;
  while (made < skies) {
    // One frame: draw with `shown` (left out here), then, without waiting,
    // see whether the worker has the next sky.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ++frames;
    if (next.wait_for(std::chrono::seconds(0)) != std::future_status::ready) continue;
    shown = next.get();  // an engine uploads it to its texture here
    ++made;
    if (made < skies) next = std::async(std::launch::async, [=] { return cloudgen::generate(sky(size, made)); });
  }
  std::size_t clear = 0;
  for (std::size_t i = 3; i < shown.size(); i += 4) clear += shown[i] == 0;
  std::printf("%d skies of %d x %d in %d frames; the last one %.0f%% clear\n", skies, size, size, frames,
              100.0 * static_cast<double>(clear) / static_cast<double>(shown.size() / 4));
  return 0;
}
