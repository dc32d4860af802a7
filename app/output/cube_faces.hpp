// SPDX-License-Identifier: MIT
// The six faces of a cube map and the panorama made from them. Faces are in
// OpenGL's cube-map order and orientation: px nx py ny pz nz, each picture's
// first row the face's t = 0 and first column its s = 0, so that its rows
// handed in file order to glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i)
// make the cube map (for a look along +x, +y is at the top and +z at the
// left). Pure arithmetic on pixels; builds on nothing but the standard library.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace app {

inline constexpr const char* CUBE_FACE_NAMES[6] = {"px", "nx", "py", "ny", "pz", "nz"};

// A direction in the scene's axes.
struct CubeDirection {
  double x = 0, y = 0, z = 0;
};

// Where a face looks and which way its picture's bottom row (GL's first read
// row: t = 0) lies: a camera with these forward and up vectors, read back
// with glReadPixels, gives the face's picture in file order.
struct CubeFaceView {
  CubeDirection forward, up;
};
CubeFaceView cube_face_view_of(std::int32_t FACE);

// The face a direction meets and where on it, s and t from 0 to 1, as GL
// picks them for a cube-map lookup.
struct CubeTexel {
  std::int32_t face = 0;
  double s = 0, t = 0;
};
CubeTexel cube_lookup(const CubeDirection& D);

// The direction through the centre of texel (COLUMN, ROW) of a face of SIDE
// texels (the inverse of cube_lookup).
CubeDirection cube_texel_direction(std::int32_t FACE, double COLUMN, double ROW, std::int32_t SIDE);

// Six faces of SIDE x SIDE RGB texels, rows in file order.
using CubeFaces = std::array<std::vector<std::uint8_t>, 6>;

// The equirectangular picture of FACES, WIDTH x WIDTH / 2 RGB texels, rows
// from the top: column 0 looks along -z at its left edge and the longitude
// grows eastward (towards +x) to the right; the top row looks straight up.
// Each texel is the faces' bilinear sample in its direction, so the picture's
// right edge meets its left one.
std::vector<std::uint8_t> equirectangular(const CubeFaces& FACES, std::int32_t SIDE, std::int32_t WIDTH);

}  // namespace app
