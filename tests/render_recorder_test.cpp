// SPDX-License-Identifier: MIT
// Vertex recorder: what reaches GL in pass-through, suppressed and edit modes,
// the slot numbering and per-slot transforms, and the slot-range run-time error.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cstring>

#include "framework/render/vertex_recorder.hpp"
#include "support/feedback.hpp"
#include "support/gl_context.hpp"

using namespace framework;
using testsupport::capture_feedback;
using testsupport::FeedbackPrimitive;

namespace {

// The record and both mode flags are globals, so whatever one test leaves in them reaches the
// next. Assigning a value-initialised record clears the slot count, the counter and every per-slot
// transform at once; loops over several cases call this again to start each round from the same
// point.
void reset_recorder() {
  GLBASEVERTEX3F = TGLVERTEX3F{};
  GLVERT3FENABLEEDIT = false;
  GLVERT3FREMOVE = false;
}

// Compares bytes, not values, so any write to the record shows, even a stored scale of 1 or a
// negative zero.
bool record_is_zero(const TGLVERTEX3F& r) {
  static const TGLVERTEX3F zero{};
  return std::memcmp(&r, &zero, sizeof r) == 0;
}

class RenderRecorder : public testsupport::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    reset_recorder();
    // Feedback mode reports primitives after clipping, so a point outside this view would be
    // missing from the capture instead of coming back with wrong coordinates. The points that
    // tests here really draw stay within 7 of the origin on each axis.
    testsupport::use_ortho_view(10, 10, 10);
  }
  void TearDown() override { reset_recorder(); }

  // Points drawn through the recorder, one GL_POINTS primitive.
  static std::vector<FeedbackPrimitive> draw_points(std::initializer_list<TGLVECTOR> points) {
    return capture_feedback([&] {
      GLBEGIN(GL_POINTS);
      // GL reports each point as a primitive of its own, so the result has one entry per vertex
      // that reached GL, in call order, and is empty when GLVERT3FREMOVE is set.
      for (const TGLVECTOR& p : points) GLVERTEX3F(p.X, p.Y, p.Z);
      GLEND();
    });
  }
};

// A failed ASSERT leaves this helper only and the calling test goes on; it is there to keep
// vertices[0] from being read when the list is empty. The tolerance covers the trip through GL,
// while exact results are checked on the record.
void expect_point(const FeedbackPrimitive& prim, float x, float y, float z) {
  ASSERT_EQ(prim.token, static_cast<GLenum>(GL_POINT_TOKEN));
  ASSERT_EQ(prim.vertices.size(), 1u);
  EXPECT_NEAR(prim.vertices[0].ox, x, 1e-4);
  EXPECT_NEAR(prim.vertices[0].oy, y, 1e-4);
  EXPECT_NEAR(prim.vertices[0].oz, z, 1e-4);
}

}  // namespace

TEST_F(RenderRecorder, PassThroughForwardsEveryCallUnchanged) {
  // Zero matters twice. GLBEGIN copies this count into GLVERT3FMAX, so another value would break
  // the all-zero comparisons below, and in edit mode a zero count ends the program, so getting
  // through shows that pass-through never looks for a slot.
  GLBASEVERTEX3F.GLVERT3FSETNUM = 0;
  const auto prims = capture_feedback([] {
    GLBEGIN(GL_QUADS);
    GLVERTEX3F(-1, -1, 0.5f);
    GLVERTEX3F(2, -1, 0.5f);
    GLVERTEX3F(2, 3, 0.5f);
    GLVERTEX3F(-1, 3, 0.5f);
    GLEND();
  });
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // The quad may come back as one polygon or split into triangles; its corners do.
  std::vector<std::array<double, 3>> corners;
  for (const auto& p : prims) {
    EXPECT_EQ(p.token, static_cast<GLenum>(GL_POLYGON_TOKEN));
    for (const auto& v : p.vertices) corners.push_back({v.ox, v.oy, v.oz});
  }
  const std::array<double, 3> expected[] = {{-1, -1, 0.5}, {2, -1, 0.5}, {2, 3, 0.5}, {-1, 3, 0.5}};
  for (const auto& e : expected) {
    // Only the presence of each corner is tested, not order or number: a quad split into two
    // triangles returns six vertices for its four corners.
    bool found = false;
    for (const auto& c : corners)
      found =
          found || (std::abs(c[0] - e[0]) < 1e-4 && std::abs(c[1] - e[1]) < 1e-4 && std::abs(c[2] - e[2]) < 1e-4);
    EXPECT_TRUE(found) << e[0] << " " << e[1] << " " << e[2];
  }
  EXPECT_TRUE(record_is_zero(GLBASEVERTEX3F));

  // Points keep their order and count exactly.
  const auto points = draw_points({{1, 2, 3}, {-4, 5, -6}, {0.25f, 0, 0}});
  ASSERT_EQ(points.size(), 3u);
  expect_point(points[0], 1, 2, 3);
  expect_point(points[1], -4, 5, -6);
  expect_point(points[2], 0.25f, 0, 0);
  EXPECT_TRUE(record_is_zero(GLBASEVERTEX3F));
}

TEST_F(RenderRecorder, BeginCopiesTheSlotCountWhateverTheFlags) {
  for (const bool remove : {false, true}) {
    reset_recorder();
    GLVERT3FREMOVE = remove;
    GLBASEVERTEX3F.GLVERT3FSETNUM = 7;
    // With no vertex between the two calls, GLVERT3FMAX can only have been filled by the begin/end
    // pair itself, and the counter has no reason to leave 0.
    capture_feedback([] {
      GLBEGIN(GL_POINTS);
      GLEND();
    });
    EXPECT_EQ(GLBASEVERTEX3F.GLVERT3FMAX, 7) << remove;
    EXPECT_EQ(GLBASEVERTEX3F.GLVERT3FCOUNT, 0) << remove;
  }
}

TEST_F(RenderRecorder, RemoveSuppressesEveryGlCall) {
  GLVERT3FREMOVE = true;
  // Inside a real point primitive: a leaked glVertex3f would show as a point, a
  // leaked glBegin or glEnd as GL_INVALID_OPERATION.
  const auto prims = capture_feedback([] {
    glBegin(GL_POINTS);
    GLBEGIN(GL_QUADS);
    // The slot count is still 0 and edit mode is off, so these vertices must be dropped before any
    // slot is chosen; otherwise the record would not stay all zero.
    for (int i = 0; i < 4; ++i) GLVERTEX3F(static_cast<float>(i), 1, 0);
    GLEND();
    glEnd();
  });
  EXPECT_TRUE(prims.empty());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(record_is_zero(GLBASEVERTEX3F));
}

TEST_F(RenderRecorder, EditModeFillsSlotsInOrderAndSticksAtTheLast) {
  GLVERT3FENABLEEDIT = true;
  GLBASEVERTEX3F.GLVERT3FSETNUM = 4;
  // Five points for four slots: the counter runs 1, 2, 3, 4 and then stays at 4. The fifth point
  // overwrites the fourth in the record, so slot 4 ends as (-5, 6, -7), yet both points are drawn.
  const auto prims = draw_points({{1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {4, 4, 4}, {-5, 6, -7}});
  ASSERT_EQ(prims.size(), 5u);
  // Untouched slots emit their input unchanged.
  expect_point(prims[0], 1, 0, 0);
  expect_point(prims[1], 0, 2, 0);
  expect_point(prims[2], 0, 0, 3);
  expect_point(prims[3], 4, 4, 4);
  expect_point(prims[4], -5, 6, -7);

  const TGLVERTEX3F& r = GLBASEVERTEX3F;
  EXPECT_EQ(r.GLVERT3FCOUNT, 4);
  EXPECT_EQ(r.GLVERT3FMAX, 4);
  const TGLVECTOR given[] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {-5, 6, -7}};
  for (int n = 1; n <= 4; ++n) {
    // GLVERT3FOFFSET keeps the input and GLVERT3F the transformed result; they agree here because
    // no slot has a transform.
    EXPECT_EQ(r.GLVERT3FOFFSET[n], given[n - 1]) << n;
    EXPECT_EQ(r.GLVERT3F[n], given[n - 1]) << n;
    EXPECT_EQ(r.GLVERT3FTMPSCALE[n], (TGLVECTOR{1, 1, 1})) << n;  // the default is stored
  }
  // A used slot would have had its zero scale replaced by 1, so a zero here proves that slot 5 was
  // never visited.
  EXPECT_EQ(r.GLVERT3FTMPSCALE[5], (TGLVECTOR{0, 0, 0}));
  EXPECT_EQ(r.GLVERT3FOFFSET[5], (TGLVECTOR{0, 0, 0}));
}

TEST_F(RenderRecorder, SlotNumberingRunsOnAcrossPrimitives) {
  GLVERT3FENABLEEDIT = true;
  GLBASEVERTEX3F.GLVERT3FSETNUM = 3;
  draw_points({{1, 1, 1}, {2, 2, 2}});
  EXPECT_EQ(GLBASEVERTEX3F.GLVERT3FCOUNT, 2);
  // GLBEGIN does not reset the counter, so the next two points take slots 3 and 4. Had the limit
  // stayed at 3, the second of them would have overwritten slot 3.
  GLBASEVERTEX3F.GLVERT3FSETNUM = 6;  // takes effect at the next GLBEGIN
  draw_points({{3, 3, 3}, {4, 4, 4}});
  EXPECT_EQ(GLBASEVERTEX3F.GLVERT3FCOUNT, 4);
  EXPECT_EQ(GLBASEVERTEX3F.GLVERT3FOFFSET[3], (TGLVECTOR{3, 3, 3}));
  EXPECT_EQ(GLBASEVERTEX3F.GLVERT3FOFFSET[4], (TGLVECTOR{4, 4, 4}));
}

// Each case pins one part of the order: scale the input, add the move, add the rotation offset,
// then turn by the angles in degrees. In the first, (1, 0, 0) scales to (2, 0, 0), moves to (3, 0,
// 0) and turns to (3 cos 90, 3, 0). In the last, 1 plus offset 1 gives 2, which a half turn makes
// -2; taking the offset off again would give -3.
TEST_F(RenderRecorder, SlotTransforms) {
  struct Case {
    const char* what;
    TGLVECTOR scale, move, posrot, angles, in;
    TGLVECTOR stored;  // GLVERT3F[1], bit for bit
  };
  // The angle in radians is not exact in floating point, so the cosine is a tiny residue and not
  // 0, and the exact comparison with the stored result needs that residue.
  const float c90 = -4.371139e-8f;  // cos of 90 degrees rounded to a float
  const Case cases[] = {
      {"scale, move, quarter turn about z",
       {2, 2, 2},
       {1, 0, 0},
       {0, 0, 0},
       {0, 0, 90},
       {1, 0, 0},
       {static_cast<float>(3.0L * c90), 3, 0}},
      {"offset before a quarter turn about x", {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, {90, 0, 0}, {0, 0, 0}, {0, c90, 1}},
      {"partly zero scale flattens x", {0, 1, 1}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, 2, 3}, {0, 2, 3}},
      {"unset slot", {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {5, -2, 3}, {5, -2, 3}},
      {"move is added after scaling", {3, -1, 0.5f}, {1, 2, 3}, {0, 0, 0}, {0, 0, 0}, {1, 1, 2}, {4, 1, 4}},
      // Each product is kept whole and rounded once with the move added; two
      // 32-bit roundings miss by an ulp in every component here.
      {"scaled and moved in one rounding",
       {0.1f, 0.3f, 0.3f},
       {-0.6f, 0.2f, -0.6f},
       {0, 0, 0},
       {0, 0, 0},
       {0.3f, 0.7f, 1.9f},
       {static_cast<float>(static_cast<long double>(0.1f) * 0.3f - 0.6f),
        static_cast<float>(static_cast<long double>(0.3f) * 0.7f + 0.2f),
        static_cast<float>(static_cast<long double>(0.3f) * 1.9f - 0.6f)}},
      {"offset is not taken off after the turn",
       {1, 1, 1},
       {0, 0, 0},
       {1, 0, 0},
       {0, 0, 180},
       {1, 0, 0},
       {-2, static_cast<float>(2.0L * -8.742278e-8f), 0}},
  };
  for (const Case& c : cases) {
    reset_recorder();
    GLVERT3FENABLEEDIT = true;
    TGLVERTEX3F& r = GLBASEVERTEX3F;
    // Slots count from 1, so the first vertex after a reset uses index 1, and its transform has to
    // be in place before that vertex is sent.
    r.GLVERT3FSETNUM = 1;
    r.GLVERT3FTMPSCALE[1] = c.scale;
    r.GLVERT3FTMP[1] = c.move;
    r.GLVERT3FTMPPOSROT[1] = c.posrot;
    r.GLVERT3FTMPROTATE[1] = c.angles;
    const auto prims = draw_points({c.in});
    ASSERT_EQ(prims.size(), 1u) << c.what;
    expect_point(prims[0], c.stored.X, c.stored.Y, c.stored.Z);
    EXPECT_EQ(r.GLVERT3F[1], c.stored) << c.what << ": " << r.GLVERT3F[1].X << " " << r.GLVERT3F[1].Y << " "
                                       << r.GLVERT3F[1].Z;
    EXPECT_EQ(r.GLVERT3FOFFSET[1], c.in) << c.what;
    // Only a scale with all three parts zero counts as unset and is replaced by 1. A partly zero
    // one such as {0, 1, 1} is used and kept as given.
    const bool unset = c.scale == TGLVECTOR{0, 0, 0};
    EXPECT_EQ(r.GLVERT3FTMPSCALE[1], unset ? (TGLVECTOR{1, 1, 1}) : c.scale) << c.what;
  }
}

TEST_F(RenderRecorder, EditAndRemoveComputeWithoutDrawing) {
  GLVERT3FENABLEEDIT = true;
  GLVERT3FREMOVE = true;
  GLBASEVERTEX3F.GLVERT3FSETNUM = 2;
  // Only slot 2 gets a move, so (4, 5, 6) must be stored as (4, 5, 16) while slot 1 keeps its
  // input. This shows the transform still runs when nothing is drawn.
  GLBASEVERTEX3F.GLVERT3FTMP[2] = TGLVECTOR{0, 0, 10};
  const auto prims = draw_points({{1, 2, 3}, {4, 5, 6}});
  EXPECT_TRUE(prims.empty());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(GLBASEVERTEX3F.GLVERT3FCOUNT, 2);
  EXPECT_EQ(GLBASEVERTEX3F.GLVERT3F[1], (TGLVECTOR{1, 2, 3}));
  EXPECT_EQ(GLBASEVERTEX3F.GLVERT3F[2], (TGLVECTOR{4, 5, 16}));
}

// Slot numbers outside 1..10000 end the program with a run-time error. No GL is
// needed: the check comes before anything would be emitted.
TEST(RenderRecorderDeath, SlotOutsideTheRecordIsARunTimeError) {
  // Other tests of this program leave the GL driver's threads running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    std::int32_t setnum, count;
  };
  // From counter 0, a zero or negative slot count offers no valid slot. In the third case the
  // limit of 10001 lets the counter step from 10000 to 10001, one past the record.
  const Case cases[] = {
      {"no slots configured", 0, 0},
      {"negative slot count", -5, 0},
      {"counter past the last slot", 10001, 10000},
  };
  for (const Case& c : cases) {
    // The block runs in a child process, so the state it sets never reaches this one. If the
    // recorder let the vertex through, the child would leave with code 0 and the check would fail.
    EXPECT_EXIT(
        {
          reset_recorder();
          GLVERT3FENABLEEDIT = true;
          GLVERT3FREMOVE = true;
          GLBASEVERTEX3F.GLVERT3FSETNUM = c.setnum;
          GLBASEVERTEX3F.GLVERT3FCOUNT = c.count;
          GLBEGIN(GL_POINTS);
          GLVERTEX3F(1, 2, 3);
          std::exit(0);
        },
        ::testing::ExitedWithCode(RUNTIME_ERROR_EXIT_CODE), "run-time error")
        << c.what;
  }
  // The last slot itself is fine.
  EXPECT_EXIT(
      {
        reset_recorder();
        GLVERT3FENABLEEDIT = true;
        GLVERT3FREMOVE = true;
        GLBASEVERTEX3F.GLVERT3FSETNUM = 10000;
        GLBASEVERTEX3F.GLVERT3FCOUNT = 9999;
        GLBEGIN(GL_POINTS);
        GLVERTEX3F(1, 2, 3);
        std::exit(GLBASEVERTEX3F.GLVERT3FOFFSET[10000] == TGLVECTOR{1, 2, 3} ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
