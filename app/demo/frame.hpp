// SPDX-License-Identifier: MIT
// Drawing one frame of the demo and its controls: the per-frame projection
// reset, the four control keys (A blending kind, S cloud texture, Z/X slab
// thickness, R new clouds), the camera, the light, the scene and the drifting cloud slab.
// Builds on the framework's input state and GL set-up, the scene and the
// cloud generator.
#pragma once

#include <cstdint>

namespace app {

// One whole frame: clear, projection reset, controls, camera (fixed placement
// plus the mouse-driven view), light, scene, cloud clock, cloud slab.
void OPENGL_DRAW();

// The camera of a frame on the current modelview matrix: the sky view's
// (sky_view) or the scene's, each after the mouse view.
void place_camera();

// The scene's light and shapes, after the camera.
void draw_scene();

// The cloud slab with the blending kind, texture and thickness in use, the
// texture shifted by the cloud clock CLOCK.
void draw_slab(float CLOCK);

// The projection reset at the start of every frame: the 2D set-up, replaced at
// once by the 3D set-up with the sky colour (119, 187, 240)/255 as clear colour.
void OPENGL_DRAW2D();

// Per-frame mouse hook; the demo's mouse input reaches the view through the
// window procedure instead, so it does nothing.
void OPENGL_MOUSE2D();

// The controls: each key counts the frames it has been held; its action fires
// on the 3rd held frame and every 10th after, and the bounds are applied after
// each key's block whether or not it was held. R (a new sky, made on the
// workers) acts on the first frame of each press only.
void OPENGL_KEYBOARD();

// The cloud clock's next value: 0.0025 times SPEED (0 stands still) less than
// TIME_, wrapped back by one whole texture period whenever it reaches -1, so
// the drift stays steady for any run length.
float next_time(float TIME_, float SPEED = 1.0f);

// The seamless drift repeats after this many frames: 0.0025 x 400 is one
// whole texture period.
inline constexpr std::int64_t LOOP_LENGTH = 400;

// The cloud clock of frame K of a loop: -0.0025 x K, taken from K itself
// (whole periods left out) rather than summed frame by frame, whose rounding
// would leave frame LOOP_LENGTH a little off frame 0.
float loop_time(std::int64_t K);

}  // namespace app
