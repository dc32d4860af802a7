// SPDX-License-Identifier: MIT
// The layered cloud slab on a real Mesa context: the layers that reach GL
// (feedback mode), which texels each layer lets through (additive rendering read
// back with glReadPixels), the blend function of each kind, and the GL state
// left behind.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "clouds/cloud_layers.hpp"
#include "framework/runtime_check.hpp"
#include "support/feedback.hpp"
#include "support/gl_context.hpp"

using namespace clouds;

namespace {

// A texture W x 1 whose texel c has colour (rgb, rgb, rgb) and the given alpha.
GLuint make_texture(const std::vector<std::uint8_t>& alphas, std::uint8_t rgb) {
  std::vector<std::uint8_t> texels;
  for (std::uint8_t a : alphas) texels.insert(texels.end(), {rgb, rgb, rgb, a});
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(alphas.size()), 1, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               texels.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  return name;
}

constexpr int VIEW = 64;  // pixels across the slab in the top view

// Looks straight down on a unit slab at the origin, in a VIEW x VIEW viewport:
// screen x runs with s, screen y with t.
void top_view() {
  glViewport(0, 0, VIEW, VIEW);
  testsupport::use_ortho_view(0.5, 0.5, 100);
  glRotatef(90, 1, 0, 0);
}

std::vector<std::uint8_t> read_view() {
  std::vector<std::uint8_t> rgba(VIEW * VIEW * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glReadPixels(0, 0, VIEW, VIEW, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return rgba;
}

class CloudLayers : public testsupport::GlTest {
 protected:
  void SetUp() override {
    testsupport::GlTest::SetUp();
    // The frame's state when the slab is drawn: texturing on, sprite blend function.
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glColor4f(1, 1, 1, 1);
  }
};

}  // namespace

TEST(CloudLayerCount, RoundsHalfOfTenTimesQualityToEven) {
  const struct {
    float quality;
    std::int32_t layers;
  } cases[] = {{6.0f, 30}, {0.5f, 2},   {1.5f, 8}, {0.0f, 0}, {2.5f, 12},
               {0.25f, 1}, {-1.0f, -5}, {0.1f, 1}};  // 0.1f is a little above 0.1: 0.500000007 rounds up
  for (auto c : cases) EXPECT_EQ(cloud_layer_count(c.quality), c.layers) << c.quality;
}

TEST(CloudLayerCountDeath, ACountBeyondThirtyTwoBitsIsARunTimeError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(cloud_layer_count(1e10f), testing::ExitedWithCode(framework::RUNTIME_ERROR_EXIT_CODE),
              "layer count outside the 32-bit range");
}

TEST_F(CloudLayers, DrawsTwoSetsOfLayersFromTheBasePlaneOutward) {
  const GLuint texture = make_texture({255}, 255);
  struct Case {
    float quality;
    int layers;
  };
  for (Case c : {Case{6.0f, 30}, Case{0.5f, 2}, Case{1.5f, 8}, Case{0.0f, 0}}) {
    SCOPED_TRACE(c.quality);
    const float X = 1, Y = 2, Z = 3, H = 2.5f, SIZE = 4, TIME = 0.25f;
    testsupport::use_ortho_view(10, 10, 10);
    const auto quads =
        testsupport::capture_polygons([&] { GENCLOUDS3D(X, Y, Z, H, SIZE, c.quality, TIME, 1, texture); });
    // Feedback may hand each quad back whole or as two triangles.
    const std::size_t per_layer = c.layers == 0 ? 1 : quads.size() / (2 * c.layers);
    ASSERT_TRUE(per_layer == 1 || per_layer == 2) << quads.size();
    ASSERT_EQ(quads.size(), per_layer * 2 * c.layers);
    std::vector<std::vector<testsupport::FeedbackVertex>> layers(2 * c.layers);
    for (std::size_t p = 0; p < quads.size(); ++p)
      layers[p / per_layer].insert(layers[p / per_layer].end(), quads[p].begin(), quads[p].end());
    for (int q = 0; q < 2 * c.layers; ++q) {
      const int I = q % c.layers + 1;
      const double sign = q < c.layers ? 1.0 : -1.0;
      const double height = Y + sign * I * H / (10.0 * c.quality);
      double min_x = 1e9, max_x = -1e9, min_z = 1e9, max_z = -1e9;
      for (const auto& v : layers[q]) {
        EXPECT_NEAR(v.oy, height, 1e-4) << "layer " << q;
        min_x = std::min(min_x, v.ox);
        max_x = std::max(max_x, v.ox);
        min_z = std::min(min_z, v.oz);
        max_z = std::max(max_z, v.oz);
        // s grows with x, t toward -z, shifted by TIME; the texture is shown once.
        EXPECT_NEAR(v.s, (v.ox - X) / SIZE + 0.5, 1e-4);
        EXPECT_NEAR(v.t, (Z - v.oz) / SIZE + 0.5 + TIME, 1e-4);
      }
      EXPECT_NEAR(min_x, X - SIZE / 2, 1e-4);
      EXPECT_NEAR(max_x, X + SIZE / 2, 1e-4);
      EXPECT_NEAR(min_z, Z - SIZE / 2, 1e-4);
      EXPECT_NEAR(max_z, Z + SIZE / 2, 1e-4);
    }
    if (c.quality == 6.0f) {
      // With N = 5 * QUALITY exactly the outermost layers lie at +-H/2.
      EXPECT_NEAR(layers[c.layers - 1][0].oy, Y + H / 2, 1e-4);
      EXPECT_NEAR(layers[2 * c.layers - 1][0].oy, Y - H / 2, 1e-4);
    }
  }
  glDeleteTextures(1, &texture);
}

TEST_F(CloudLayers, TheLastReferenceIsRoundedOnceFromExtendedPrecision) {
  // The alpha reference left in force is the outermost lower layer's, N / (5 *
  // QUALITY) worked out in extended precision and rounded once to a float.
  // 32-bit arithmetic gives 0x1.b6db7p-1 instead of 0x1.b6db6ep-1 for QUALITY 0.7.
  const GLuint texture = make_texture({255}, 255);
  testsupport::use_ortho_view(10, 10, 10);
  for (const float quality : {6.0f, 3.3f, 0.7f}) {
    SCOPED_TRACE(quality);
    const int N = cloud_layer_count(quality);
    GENCLOUDS3D(0, 0, 0, 1, 1, quality, 0, 1, texture);
    GLfloat ref = -1;
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    EXPECT_EQ(ref, static_cast<float>(static_cast<long double>(N) / (5.0L * quality))) << std::hexfloat << ref;
    EXPECT_LE(ref, 1.0f);
  }
  glDeleteTextures(1, &texture);
}

TEST_F(CloudLayers, EachLayerShowsOnlyTexelsDenserThanItsThreshold) {
  // 64 texel columns with rising alpha; every layer adds 4 to red where it
  // passes its test, so red / 4 counts the layers over each column.
  std::vector<std::uint8_t> alphas(VIEW);
  for (int c = 0; c < VIEW; ++c) alphas[c] = static_cast<std::uint8_t>(c * 4 + 1);
  alphas[VIEW - 1] = 255;  // fully dense: still not above the outermost reference, 1.0
  const GLuint texture = make_texture(alphas, 4);
  for (float quality : {6.0f, 1.5f, 0.5f}) {
    SCOPED_TRACE(quality);
    const int N = cloud_layer_count(quality);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    top_view();
    glBlendFunc(GL_ONE, GL_ONE);  // kind 5 blends with the function in force
    GENCLOUDS3D(0, 0, 0, 2.5f, 1, quality, 0, 5, texture);
    const auto pixels = read_view();
    int checked = 0;
    for (int c = 0; c < VIEW; ++c) {
      const double alpha = alphas[c] / 255.0;
      int expected = 0;
      bool near_threshold = false;
      for (int I = 1; I <= N; ++I) {
        const double ref = 0.1 / (quality / 2.0) * I;
        near_threshold |= std::fabs(alpha - ref) < 1e-3;
        expected += alpha > ref ? 2 : 0;  // one layer above, one below
      }
      if (near_threshold) continue;
      ++checked;
      for (int row : {5, 32, 60}) {
        const std::uint8_t* p = &pixels[(row * VIEW + c) * 4];
        EXPECT_EQ(p[0], 4 * expected) << "column " << c << " row " << row;
      }
    }
    EXPECT_GT(checked, 50);
    // Every layer but the outermost pair lets full density through.
    const int outermost_hidden = 0.1 / (quality / 2.0) * N >= 1.0 ? 1 : 0;
    EXPECT_EQ(pixels[(32 * VIEW + VIEW - 1) * 4], 4 * 2 * (N - outermost_hidden));
  }
  glDeleteTextures(1, &texture);
}

TEST_F(CloudLayers, BlendsByKindAndRestoresTheFrameState) {
  const std::uint8_t alpha = 180, grey = 200;
  const GLuint texture = make_texture({alpha}, grey);
  // The constant colour is normally never set; a non-zero alpha here tells kind 4 from kind 0.
  glBlendColor(0, 0, 0, 0.5f);
  GLint alpha_bits = 0;
  glGetIntegerv(GL_ALPHA_BITS, &alpha_bits);
  // Whether this driver takes SRC_ALPHA_SATURATE as a destination factor.
  glBlendFunc(GL_CONSTANT_COLOR, GL_SRC_ALPHA_SATURATE);
  GLint dst = 0;
  glGetIntegerv(GL_BLEND_DST, &dst);
  const bool saturate_as_dst = dst == GL_SRC_ALPHA_SATURATE;
  glGetError();

  const double s = grey / 255.0, as = alpha / 255.0;
  const double d0 = 0.4, ad0 = alpha_bits > 0 ? 0.25 : 1.0;
  for (int kind : {0, 1, 2, 3, 4, 5, -1}) {
    SCOPED_TRACE(kind);
    // Two layers (QUALITY 0.4: references 0.5 and 1.0 on each side) over one pixel.
    double d = d0, ad = ad0;
    for (int layer = 0; layer < 2; ++layer) {
      double rgb, a;
      switch (kind) {
        case 0:
          rgb = s + d * (1 - s);
          a = as + ad * (1 - as);
          break;
        case 1:
          rgb = s + d * (1 - as);
          a = as + ad * (1 - as);
          break;
        case 2:
          rgb = s * std::min(as, 1 - ad) + d * (1 - as);
          a = as + ad * (1 - as);
          break;
        case 3:
          if (saturate_as_dst) {
            rgb = d * std::min(as, 1 - ad);
            a = as * 0.5 + ad;  // the constant colour's alpha is 0.5 here
          } else {
            rgb = s * as + d;
            a = as * as + ad;
          }
          break;
        case 4:
          rgb = s * 0.5 + d * (1 - s);
          a = as * 0.5 + ad * (1 - as);
          break;
        default:
          rgb = s * as + d;
          a = as * as + ad;
          break;  // (SRC_ALPHA, ONE) in force
      }
      d = std::min(rgb, 1.0);
      ad = alpha_bits > 0 ? std::min(a, 1.0) : 1.0;
    }
    glClearColor(static_cast<float>(d0), static_cast<float>(d0), static_cast<float>(d0), static_cast<float>(ad0));
    glClear(GL_COLOR_BUFFER_BIT);
    top_view();
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_CULL_FACE);
    GLfloat before[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, before);
    GENCLOUDS3D(0, 0, 0, 1, 1, 0.4f, 0.3f, kind, texture);
    const auto pixels = read_view();
    EXPECT_NEAR(pixels[(32 * VIEW + 32) * 4], d * 255, 1.5);

    // The state after the call.
    GLint value = 0;
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    GLboolean depth_writes = GL_FALSE, two_sided = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_EQ(depth_writes, GL_TRUE);
    glGetBooleanv(GL_LIGHT_MODEL_TWO_SIDE, &two_sided);
    EXPECT_EQ(two_sided, GL_FALSE);
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE);
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(static_cast<GLuint>(value), texture);
    GLfloat after[16], texture_matrix[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, after);
    glGetFloatv(GL_TEXTURE_MATRIX, texture_matrix);
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(after[i], before[i]);
      EXPECT_EQ(texture_matrix[i], i % 5 == 0 ? 1.0f : 0.0f);
    }
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &value);
    EXPECT_EQ(value, 1);
    glGetIntegerv(GL_TEXTURE_STACK_DEPTH, &value);
    EXPECT_EQ(value, 1);
  }
  glBlendColor(0, 0, 0, 0);
  glGetError();
  glDeleteTextures(1, &texture);
}

TEST_F(CloudLayers, TheTimeValueMovesThePatternAlongT) {
  // A texture with one dense row out of four: 4 x 1 would not vary along t, so
  // build 1 x 4 here.
  std::vector<std::uint8_t> texels = {255, 255, 255, 255, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0};
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  auto dense_rows = [&](float time) {
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    top_view();
    GENCLOUDS3D(0, 0, 0, 1, 1, 0.4f, time, 1, texture);
    const auto pixels = read_view();
    std::vector<int> rows;
    for (int y = 0; y < VIEW; ++y)
      if (pixels[(y * VIEW + 32) * 4] > 128) rows.push_back(y);
    return rows;
  };
  const auto still = dense_rows(0);
  ASSERT_FALSE(still.empty());
  EXPECT_EQ(still.front(), 0);  // texture row 0 at the screen's bottom (t near 0)
  EXPECT_EQ(still.back(), VIEW / 4 - 1);
  // Lowering the time by a quarter shows t - 0.25 at each point: the dense
  // row appears a quarter further along +t, toward -z.
  const auto moved = dense_rows(-0.25f);
  ASSERT_FALSE(moved.empty());
  EXPECT_EQ(moved.front(), VIEW / 4);
  EXPECT_EQ(moved.back(), VIEW / 2 - 1);
  glDeleteTextures(1, &texture);
}
