// SPDX-License-Identifier: MIT
// The skies asked for while the frames go on, and the skies before the one on
// screen: the key R and the panel's seed, New seed, look and Back all ask here,
// so that each sky is made the same way (on the workers, handed to GL a
// texture a frame by the sky's job) and Back returns through the same history
// whatever asked. Back undoes one step: a sky asked for on its own (a seed, a
// new seed, a checkbox, a size), or all the skies one gesture asked for (a
// slider dragged from press to release). Builds on the sky's settings and its
// job.
#pragma once

#include <cstdint>
#include <string>

#include "app/sky/sky.hpp"

namespace app {

// The sky the next change starts from: the one asked for last, or the one on
// screen (SKY) when none is waiting.
SkySettings wanted_sky();

// Asks for the sky WANT. GESTURE 0: a step of its own, which Back undoes;
// otherwise the number new_gesture gave one gesture, all of whose skies Back
// undoes at once.
void ask_sky(const SkySettings& WANT, std::uint64_t GESTURE = 0);

// WANT with the one seed SEED (its three derived from it).
SkySettings seeded_sky(SkySettings WANT, std::uint32_t SEED);

// Asks for the wanted sky with a new seed from the clock (the key R and the
// panel's New seed). With SKY.VERBOSE and a WHY, the seed is said on stderr.
void ask_new_seed(const char* WHY = nullptr);

// A number for a new gesture, never 0 and never given before in this run.
std::uint64_t new_gesture();

// Whether there is a sky before to go back to, and the step back to it.
bool can_go_back();
void go_back();

// How many skies have been asked for so far: wanted_sky may have changed
// whenever this has.
std::uint64_t sky_asks();

// Whether a sky is being made or handed to GL.
bool sky_busy();

// Whether a sky made is being handed to GL: the next step_sky makes GL calls
// (benchmarks tell the frames that hand a texture over by it).
bool sky_handing_over();

// At the start of a run: evolving clouds start from the shapes of SKY.
void start_skies();

// On the GL thread, once a frame: hands the sky in the making on to GL (see
// SkyHandover::STEP); when it is in place it becomes SKY. True in that frame.
// With evolving shapes, the texture in view is made anew at the shapes' time
// too (the other two when they come into view).
bool step_sky();

// Waits for the sky in the making and puts it in place, an evolving
// texture's time too (tests).
void finish_sky();

// Why the last sky asked for could not be made (too little memory for its
// pictures), said on stderr too; "" once a sky asked for is on screen.
const std::string& last_sky_failure();

// At the end of a run (and between tests): the work in hand is thrown away
// and the history forgotten.
void drop_skies();

}  // namespace app
