// SPDX-License-Identifier: MIT
// Cube-map faces and their panorama (see cube_faces.hpp).
#include "app/output/cube_faces.hpp"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

constexpr double PI = 3.14159265358979323846;

// GL's table: for each face the major axis and how s and t follow the other two.
// s = (SC / MA + 1) / 2, t = (TC / MA + 1) / 2 with MA = |major component|.
struct FaceAxes {
  CubeDirection major, sc, tc;
};
constexpr FaceAxes AXES[6] = {
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},  // px
    {{-1, 0, 0}, {0, 0, 1}, {0, -1, 0}},  // nx
    {{0, 1, 0}, {1, 0, 0}, {0, 0, 1}},  // py
    {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}},  // ny
    {{0, 0, 1}, {1, 0, 0}, {0, -1, 0}},  // pz
    {{0, 0, -1}, {-1, 0, 0}, {0, -1, 0}},  // nz
};

double dot(const CubeDirection& a, const CubeDirection& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

CubeDirection scaled(const CubeDirection& a, double k) { return {a.x * k, a.y * k, a.z * k}; }

CubeDirection sum(const CubeDirection& a, const CubeDirection& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }

}  // namespace

CubeFaceView cube_face_view_of(std::int32_t FACE) {
  const FaceAxes& a = AXES[std::clamp(FACE, 0, 5)];
  // GL's first read row is the window's bottom, which is t = 0 (TC = -MA)
  // when the camera's up is TC's direction; its right, FORWARD x UP, is then
  // SC's, so the first column is s = 0.
  return {a.major, a.tc};
}

CubeTexel cube_lookup(const CubeDirection& D) {
  const double ax = std::fabs(D.x), ay = std::fabs(D.y), az = std::fabs(D.z);
  std::int32_t face;
  if (ax >= ay && ax >= az) {
    face = D.x >= 0 ? 0 : 1;
  } else if (ay >= az) {
    face = D.y >= 0 ? 2 : 3;
  } else {
    face = D.z >= 0 ? 4 : 5;
  }
  const FaceAxes& a = AXES[face];
  const double ma = dot(D, a.major);
  CubeTexel texel;
  texel.face = face;
  texel.s = (dot(D, a.sc) / ma + 1.0) / 2.0;
  texel.t = (dot(D, a.tc) / ma + 1.0) / 2.0;
  return texel;
}

CubeDirection cube_texel_direction(std::int32_t FACE, double COLUMN, double ROW, std::int32_t SIDE) {
  const FaceAxes& a = AXES[std::clamp(FACE, 0, 5)];
  const double sc = 2.0 * (COLUMN + 0.5) / SIDE - 1.0, tc = 2.0 * (ROW + 0.5) / SIDE - 1.0;
  return sum(a.major, sum(scaled(a.sc, sc), scaled(a.tc, tc)));
}

std::vector<std::uint8_t> equirectangular(const CubeFaces& FACES, std::int32_t SIDE, std::int32_t WIDTH) {
  const std::int32_t height = WIDTH / 2;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(WIDTH) * static_cast<std::size_t>(height) * 3);
  const auto texel = [&](std::int32_t face, std::int32_t column, std::int32_t row, std::int32_t c) {
    column = std::clamp(column, 0, SIDE - 1);
    row = std::clamp(row, 0, SIDE - 1);
    return static_cast<double>(FACES[face][(static_cast<std::size_t>(row) * SIDE + column) * 3 + c]);
  };
  for (std::int32_t v = 0; v < height; ++v) {
    const double latitude = PI / 2 - (v + 0.5) * PI / height;
    for (std::int32_t u = 0; u < WIDTH; ++u) {
      const double longitude = (u + 0.5) * 2 * PI / WIDTH - PI;
      const CubeDirection d{std::cos(latitude) * std::sin(longitude), std::sin(latitude),
                            -std::cos(latitude) * std::cos(longitude)};
      const CubeTexel at = cube_lookup(d);
      // Texel centres are at (i + 0.5) / SIDE; the edge clamps within a face,
      // where the neighbouring face's edge texels hold nearly the same colour.
      const double x = at.s * SIDE - 0.5, y = at.t * SIDE - 0.5;
      const std::int32_t x0 = static_cast<std::int32_t>(std::floor(x)),
                         y0 = static_cast<std::int32_t>(std::floor(y));
      const double fx = x - x0, fy = y - y0;
      for (std::int32_t c = 0; c < 3; ++c) {
        const double top = texel(at.face, x0, y0, c) * (1 - fx) + texel(at.face, x0 + 1, y0, c) * fx;
        const double bottom = texel(at.face, x0, y0 + 1, c) * (1 - fx) + texel(at.face, x0 + 1, y0 + 1, c) * fx;
        const double value = top * (1 - fy) + bottom * fy;
        out[(static_cast<std::size_t>(v) * WIDTH + u) * 3 + c] =
            static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
      }
    }
  }
  return out;
}

}  // namespace app
