// SPDX-License-Identifier: MIT
// The sky around the scene's camera as six cube-map faces: from the eye of
// the frame's camera (the scene's, or the sky view's below the slab), six
// looks of 90 degrees along the scene's axes at the clouds over the sky
// colour, with the scene too when asked. Builds on the frame's camera and
// drawing (frame.hpp) and on the cube map's faces (app/output/cube_faces.hpp).
#pragma once

#include <cstdint>

#include "app/output/cube_faces.hpp"

namespace app {

// Where the frame's camera (place_camera) puts the eye, in the scene's axes.
// Needs GL; leaves the modelview matrix as it was.
CubeDirection camera_eye();

// The six faces of SIDE x SIDE texels seen from camera_eye, the slab drawn at
// cloud clock CLOCK with the blending kind, texture and thickness in use,
// cleared with the running sky colour, with the scene and its light when
// SCENE. Needs GL and a drawable of at least SIDE x SIDE; sets the viewport
// back to the drawable and the projection to the frame's.
CubeFaces draw_skybox(std::int32_t SIDE, bool SCENE, float CLOCK);

}  // namespace app
