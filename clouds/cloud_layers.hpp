// SPDX-License-Identifier: MIT
// The layered cloud slab: a stack of textured, alpha-tested horizontal squares
// above and below a base plane, each layer showing only the denser parts of the
// cloud texture, the texture drifting along t with a time value; five blending
// kinds. Builds on the rendering toolkit (sprite and two-sided switches, face
// normals, the vertex recorder, LINEFREE, the version check).
#pragma once

#include <cstdint>

namespace clouds {

// Layers on each side of the base plane for a QUALITY: (QUALITY / 2) * 10
// rounded to the nearest integer, halves to even. A count outside the 32-bit
// range ends the program with a run-time error.
std::int32_t cloud_layer_count(float QUALITY);

// Draws the slab centred on (X, Y, Z), H thick, SIZE wide along x and z, with
// cloud_layer_count(QUALITY) layers on each side, the texture shifted by TIME along
// t, blended by kind TYPECLOUD (0..4), textured with TEXTURE. Expects GL_MODELVIEW
// current and texturing and lighting on; leaves blending and the alpha test off,
// depth writes on, blend function (SRC_ALPHA, ONE) and TEXTURE bound.
void GENCLOUDS3D(float X, float Y, float Z, float H, float SIZE, float QUALITY, float TIME, std::int32_t TYPECLOUD,
                 std::uint32_t TEXTURE);

// The colours of a sunlit slab's outermost layers, 0..1 a channel: the layers
// between take colours in proportion to their height.
struct LayerShade {
  float bottom[3];
  float top[3];
};

// GENCLOUDS3D with the layers coloured by SHADE instead of lit by GL: lighting
// is off while they are drawn, each layer's colour modulates its texels (alpha
// 1, so the alpha test sees the texture's density alone), and lighting is on
// again afterwards with the colour (1, 1, 1, 0.5). A null SHADE is GENCLOUDS3D.
void GENCLOUDS3D(float X, float Y, float Z, float H, float SIZE, float QUALITY, float TIME, std::int32_t TYPECLOUD,
                 std::uint32_t TEXTURE, const LayerShade* SHADE);

}  // namespace clouds
