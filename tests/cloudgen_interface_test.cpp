// SPDX-License-Identifier: MIT
// The cloud generator's interfaces for other programs, in this tree: every
// value out of range becomes cloudgen::Error (C++) or a status (C) naming it,
// before any work and without touching a caller's buffer; the buffer and
// banded forms give the same bytes as the vector; the public defaults make the
// generator's own default bytes; the C record starts at the C++ defaults and
// is read only as far as its struct_size reaches. The installed library is
// tested from outside in tests/library/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/demo/recipe.hpp"
#include "cloudgen/cloudgen.h"
#include "cloudgen/cloudgen.hpp"
#include "cloudgen/src/cloud_params.hpp"

namespace {

// One way to spoil a valid record, with the refusal it must bring. Two tests run the table: the
// picture calls here and the density fields further down, so a row has to hold for both.
struct BadCase {
  const char* what;
  // Runs on a record whose size is already 16, so a row about the size overwrites it and the other
  // rows are judged at size 16.
  std::function<void(cloudgen::Params&)> spoil;
  // The same number is expected from the C calls, cast to cloudgen_status.
  cloudgen::ErrorCode code;
  // Searched for as a part of the text, so a row may give just the start or the end of it, as
  // "blue huge" does.
  const char* message;  // what Error::what() says
};

using cloudgen::ErrorCode;

// One field is out of range in each row; the curve rows also turn the curve on. The cloud scale
// rows depend on the size the tests set: at 16 a quarter is 4, so 8 is past it. 1e30 is finite and
// is refused for its magnitude, which is a different ground from the NaN and infinity rows.
const BadCase BAD_CASES[] = {
    {"size 1", [](cloudgen::Params& p) { p.size = 1; }, ErrorCode::bad_size, "size 1 outside 2..8192"},
    {"size 0", [](cloudgen::Params& p) { p.size = 0; }, ErrorCode::bad_size, "size 0 outside 2..8192"},
    {"size -1", [](cloudgen::Params& p) { p.size = -1; }, ErrorCode::bad_size, "size -1 outside 2..8192"},
    {"size 8193", [](cloudgen::Params& p) { p.size = 8193; }, ErrorCode::bad_size, "size 8193 outside 2..8192"},
    {"mode 3", [](cloudgen::Params& p) { p.mode = cloudgen::Mode(3); }, ErrorCode::bad_mode, "mode 3 is not"},
    {"mode -1", [](cloudgen::Params& p) { p.mode = cloudgen::Mode(-1); }, ErrorCode::bad_mode, "mode -1 is not"},
    {"red 256", [](cloudgen::Params& p) { p.color.r = 256; }, ErrorCode::bad_color,
     "color (256, 150, 150) outside 0..255"},
    {"green -1", [](cloudgen::Params& p) { p.color.g = -1; }, ErrorCode::bad_color,
     "color (150, -1, 150) outside 0..255"},
    {"blue huge", [](cloudgen::Params& p) { p.color.b = 1 << 30; }, ErrorCode::bad_color, "outside 0..255"},
    {"roughness NaN", [](cloudgen::Params& p) { p.roughness = std::nanf(""); }, ErrorCode::bad_roughness,
     "roughness nan"},
    {"roughness -inf", [](cloudgen::Params& p) { p.roughness = -INFINITY; }, ErrorCode::bad_roughness,
     "roughness -inf"},
    {"roughness 1e30", [](cloudgen::Params& p) { p.roughness = 1e30f; }, ErrorCode::bad_roughness,
     "roughness 1e+30 not finite or past 1e+06"},
    {"coverage -0.1",
     [](cloudgen::Params& p) {
       // Without the curve the coverage is not looked at and the record would pass, so the row has
       // to turn it on first.
       p.cover_curve = true;
       p.coverage = -0.1f;
     },
     ErrorCode::bad_curve, "coverage -0.1"},
    {"sharpness 1.5",
     [](cloudgen::Params& p) {
       p.cover_curve = true;
       p.sharpness = 1.5f;
     },
     ErrorCode::bad_curve, "sharpness 1.5"},
    {"coverage NaN",
     [](cloudgen::Params& p) {
       p.cover_curve = true;
       p.coverage = std::nanf("");
     },
     ErrorCode::bad_curve, "coverage nan"},
    {"rules 0", [](cloudgen::Params& p) { p.rules = 0; }, ErrorCode::bad_rules,
     "rules 0 neither 1 (as 1.1.0) nor 2"},
    {"rules 3", [](cloudgen::Params& p) { p.rules = 3; }, ErrorCode::bad_rules,
     "rules 3 neither 1 (as 1.1.0) nor 2"},
    {"cloud scale 3", [](cloudgen::Params& p) { p.cloud_scale = 3; }, ErrorCode::bad_shape, "cloud_scale 3 not"},
    {"cloud scale 0.5", [](cloudgen::Params& p) { p.cloud_scale = 0.5f; }, ErrorCode::bad_shape,
     "cloud_scale 0.5 not"},
    {"cloud scale past a quarter", [](cloudgen::Params& p) { p.cloud_scale = 8; }, ErrorCode::bad_shape,
     "cloud_scale 8 not"},
    {"cloud scale NaN", [](cloudgen::Params& p) { p.cloud_scale = std::nanf(""); }, ErrorCode::bad_shape,
     "cloud_scale nan"},
    {"detail -0.1", [](cloudgen::Params& p) { p.detail = -0.1f; }, ErrorCode::bad_shape,
     "detail -0.1 outside 0..2"},
    {"detail NaN", [](cloudgen::Params& p) { p.detail = std::nanf(""); }, ErrorCode::bad_shape, "detail nan"},
    {"time NaN", [](cloudgen::Params& p) { p.shape_time = std::nanf(""); }, ErrorCode::bad_time,
     "shape_time nan not finite"},
    {"time infinite", [](cloudgen::Params& p) { p.shape_time = INFINITY; }, ErrorCode::bad_time,
     "shape_time inf not finite"},
};

// Copies field by field and checks nothing, so a spoiled value reaches the C call as it stands. A
// field added to both records has to be copied here too, or the C calls would be tested with its
// default while the C++ calls get the value set.
cloudgen_params to_c(const cloudgen::Params& p) {
  cloudgen_params c;
  // Must come first: it sets struct_size, without which the calls refuse the record, and it would
  // overwrite fields copied earlier.
  cloudgen_params_init(&c);
  c.size = p.size;
  c.roughness = p.roughness;
  c.r = p.color.r;
  c.g = p.color.g;
  c.b = p.color.b;
  // The cast keeps numbers that name no mode, such as 3 or -1, which the refusal tests rely on.
  c.mode = static_cast<std::int32_t>(p.mode);
  c.seed = p.seed;
  // A bool becomes 0 or 1 in the C record; the same holds for cover_curve and straight_alpha.
  c.seamless = p.seamless;
  c.cover_curve = p.cover_curve;
  c.coverage = p.coverage;
  c.sharpness = p.sharpness;
  c.straight_alpha = p.straight_alpha;
  c.rules = p.rules;
  c.cloud_scale = p.cloud_scale;
  c.detail = p.detail;
  c.shape_time = p.shape_time;
  return c;
}

// Runs each band on a thread of its own, last band first.
void on_threads(int count, const std::function<void(int)>& band) {
  // With count 3 the threads are started for bands 2, 1, 0 and then run side by side, so a
  // generator that needed its bands in order, or let two of them share state, could give other
  // bytes than the plain call.
  std::vector<std::thread> threads;
  for (int i = count - 1; i >= 0; --i) threads.emplace_back(band, i);
  // Joining before the return is part of the runner's duty: the caller reads the buffer as soon as
  // this function is back, and a std::thread destroyed while joinable ends the program.
  for (std::thread& t : threads) t.join();
}

// A record with many fields set away from the plain look, so that one lost on the way to C changes
// the picture. Seamless, the rules and the three shape fields stay at their defaults; the
// struct_size test counts on that when it cuts a record short and expects defaults past the cut.
cloudgen::Params a_look() {
  cloudgen::Params p;
  p.size = 48;
  p.seed = 21;
  p.mode = cloudgen::Mode::broken_puffs;
  p.roughness = 5.5f;
  p.color = {51, 102, 204};
  p.cover_curve = true;
  p.coverage = 0.4f;
  p.sharpness = 0.9f;
  p.straight_alpha = true;
  return p;
}

}  // namespace

// Takes each row through check, which returns the code, then through the throwing C++ forms, then
// through the C calls, which return it as a status.
TEST(CloudgenInterface, EveryValueOutOfRangeIsRefusedByNameInBothLanguages) {
  for (const BadCase& c : BAD_CASES) {
    SCOPED_TRACE(c.what);
    cloudgen::Params p;
    // Set before spoil, so that the size rows win.
    p.size = 16;
    c.spoil(p);
    EXPECT_EQ(cloudgen::check(p), c.code);
    try {
      cloudgen::generate(p);
      // Reached only if generate did not throw.
      ADD_FAILURE() << "taken";
    } catch (const cloudgen::Error& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // The buffer forms refuse the same values, and none writes a byte.
    std::vector<std::uint8_t> buffer(16 * 16 * 4 + 16, 0xA5);
    EXPECT_THROW(cloudgen::generate(p, buffer.data(), buffer.size()), cloudgen::Error);
    EXPECT_THROW(cloudgen::generate_banded(p, buffer.data(), buffer.size(), on_threads), cloudgen::Error);
    const cloudgen_params cp = to_c(p);
    // The cast holds the two languages to the same numbers: the enumerators of ErrorCode and
    // cloudgen_status must stay equal in value.
    EXPECT_EQ(cloudgen_check(&cp), static_cast<cloudgen_status>(c.code));
    EXPECT_EQ(cloudgen_generate(&cp, buffer.data(), buffer.size()), static_cast<cloudgen_status>(c.code));
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(buffer.size(), 0xA5));
    // -12345 stands for a status the library does not know. A code whose text equals that one has
    // been left out of the texts.
    EXPECT_STRNE(cloudgen_status_text(static_cast<cloudgen_status>(c.code)),
                 cloudgen_status_text(static_cast<cloudgen_status>(-12345)));
  }
}

// Compares the public forms with the internal CLOUDPIXELS. Just the mode, the seam and the seed
// are set on either side, so size, colour, roughness and the rest come from three separate sets of
// defaults, and a default changed in one of them alone fails here.
TEST(CloudgenInterface, TheDefaultsMakeTheGeneratorsOwnDefaultBytes) {
  // Today's pictures: the public records' defaults are the generator's, and
  // every form gives its bytes, open and seamless, in each mode.
  for (int mode = 0; mode < 3; ++mode)
    for (bool seamless : {false, true}) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << (seamless ? " seamless" : ""));
      cloudgen::CLOUDPARAMS internal;
      internal.MODE = mode;
      internal.SEAMLESS = seamless;
      internal.SEED = 77;
      const std::vector<std::uint8_t> want = cloudgen::CLOUDPIXELS(internal);
      cloudgen::Params p;
      p.mode = cloudgen::Mode(mode);
      p.seamless = seamless;
      p.seed = 77;
      EXPECT_EQ(cloudgen::generate(p), want);
      EXPECT_EQ(cloudgen::generate_banded(p, on_threads), want);
      cloudgen_params c;
      cloudgen_params_init(&c);
      c.mode = mode;
      c.seamless = seamless;
      c.seed = 77;
      // The size comes from the C record's own default; a fill other than zero keeps an unwritten
      // byte from passing for a clear one.
      std::vector<std::uint8_t> got(cloudgen_bytes_for(c.size), 0xA5);
      ASSERT_EQ(cloudgen_generate(&c, got.data(), got.size()), CLOUDGEN_OK);
      EXPECT_EQ(got, want);
    }
}

TEST(CloudgenInterface, ABufferTooSmallIsRefusedAndALargerOneKeepsItsTail) {
  cloudgen::Params p;
  // An odd size: the picture takes 33 * 33 * 4 = 4356 bytes, which does not split evenly into
  // bands of rows.
  p.size = 33;
  p.seed = 9;
  p.mode = cloudgen::Mode::soft_haze;
  const std::vector<std::uint8_t> want = cloudgen::generate(p);
  ASSERT_EQ(want.size(), cloudgen::bytes_for(33));
  // Seven bytes past the picture act as a guard, 4363 in all.
  std::vector<std::uint8_t> buffer(want.size() + 7, 0xA5);
  for (std::uint8_t* out : {buffer.data(), static_cast<std::uint8_t*>(nullptr)}) {
    try {
      // One fault at a time: the real pointer comes with 4355 bytes, one too few, and the null
      // pointer with the full 4363.
      cloudgen::generate(p, out, out ? want.size() - 1 : buffer.size());
      ADD_FAILURE() << "a short or missing buffer was taken";
    } catch (const cloudgen::Error& e) {
      EXPECT_EQ(e.code(), ErrorCode::bad_buffer);
    }
  }
  const cloudgen_params cp = to_c(p);
  EXPECT_EQ(cloudgen_generate(&cp, buffer.data(), want.size() - 1), CLOUDGEN_BAD_BUFFER);
  EXPECT_EQ(cloudgen_generate(&cp, nullptr, buffer.size()), CLOUDGEN_BAD_BUFFER);
  // A null record has no status of its own; it is reported as a bad buffer, by the check as well.
  EXPECT_EQ(cloudgen_generate(nullptr, buffer.data(), buffer.size()), CLOUDGEN_BAD_BUFFER);
  EXPECT_EQ(cloudgen_check(nullptr), CLOUDGEN_BAD_BUFFER);
  // Compared after all the refused calls, so one that wrote before it checked would show here.
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(buffer.size(), 0xA5));

  // A buffer full of old bytes gets exactly the picture, and its tail stays.
  for (bool seamless : {false, true}) {
    p.seamless = seamless;
    const std::vector<std::uint8_t> picture = cloudgen::generate(p);
    for (int form = 0; form < 3; ++form) {
      // Filled again before each form, since otherwise the bytes left by the form before would
      // satisfy the comparison. Form 0 is the C++ buffer, 1 the banded one, 2 the C call.
      std::fill(buffer.begin(), buffer.end(), 0xA5);
      const cloudgen_params wrapped = to_c(p);
      if (form == 0) cloudgen::generate(p, buffer.data(), buffer.size());
      if (form == 1) cloudgen::generate_banded(p, buffer.data(), buffer.size(), on_threads);
      if (form == 2) {
        ASSERT_EQ(cloudgen_generate(&wrapped, buffer.data(), buffer.size()), CLOUDGEN_OK);
      }
      EXPECT_TRUE(std::equal(picture.begin(), picture.end(), buffer.begin())) << form;
      EXPECT_EQ(std::vector<std::uint8_t>(buffer.end() - 7, buffer.end()), std::vector<std::uint8_t>(7, 0xA5));
    }
  }
}

TEST(CloudgenInterface, TheCRecordStartsAtTheCppDefaultsAndTheLimitsAgree) {
  cloudgen_params c;
  // Rubbish first, so that a field cloudgen_params_init forgets keeps 0x5A bytes and fails its
  // comparison below, where zeroed memory could hide it.
  std::memset(&c, 0x5A, sizeof c);
  cloudgen_params_init(&c);
  const cloudgen::Params p;
  EXPECT_EQ(c.struct_size, sizeof(cloudgen_params));
  EXPECT_EQ(c.size, p.size);
  EXPECT_EQ(c.roughness, p.roughness);
  EXPECT_EQ(c.r, p.color.r);
  EXPECT_EQ(c.g, p.color.g);
  EXPECT_EQ(c.b, p.color.b);
  EXPECT_EQ(c.mode, static_cast<std::int32_t>(p.mode));
  EXPECT_EQ(c.seed, p.seed);
  EXPECT_EQ(c.seamless, 0);
  EXPECT_EQ(c.cover_curve, 0);
  EXPECT_EQ(c.coverage, p.coverage);
  EXPECT_EQ(c.sharpness, p.sharpness);
  EXPECT_EQ(c.straight_alpha, 0);
  EXPECT_EQ(c.rules, CLOUDGEN_RULES_CURRENT);
  EXPECT_EQ(p.rules, cloudgen::rules_current);
  EXPECT_EQ(c.cloud_scale, p.cloud_scale);
  // The literal holds the value itself: the line above would still pass if both defaults moved
  // together. Detail and shape_time are held the same way.
  EXPECT_EQ(c.cloud_scale, 1.0f);
  EXPECT_EQ(c.detail, p.detail);
  EXPECT_EQ(c.detail, 1.0f);
  EXPECT_EQ(c.shape_time, p.shape_time);
  EXPECT_EQ(c.shape_time, 0.0f);
  EXPECT_EQ(c.mode, CLOUDGEN_MODE_DENSE_BANKS);
  // The mode crosses the C interface as a plain integer, so these numbers cannot be reordered
  // without changing what callers get.
  EXPECT_EQ(static_cast<int>(cloudgen::Mode::broken_puffs), 1);
  EXPECT_EQ(static_cast<int>(cloudgen::Mode::soft_haze), 2);
  // Both limits and the sizes next to them: 1 gives 0 bytes, 2 gives 16, 1000 gives 4000000, 8192
  // gives 268435456, and 8193 gives 0 again.
  for (int size : {cloudgen::min_size - 1, cloudgen::min_size, 1000, cloudgen::max_size, cloudgen::max_size + 1}) {
    const std::size_t bytes =
        size >= cloudgen::min_size && size <= cloudgen::max_size ? std::size_t(size) * size * 4 : 0;
    EXPECT_EQ(cloudgen::bytes_for(size), bytes) << size;
    EXPECT_EQ(cloudgen_bytes_for(size), bytes) << size;
  }
  EXPECT_EQ(cloudgen_derived_seed(5, 2), cloudgen::derived_seed(5, 2));
  EXPECT_EQ(cloudgen::derived_seed(5, 2), cloudgen::DERIVEDSEED(5, 2));
  // The largest roughness is taken, either way.
  cloudgen::Params strong;
  strong.size = 64;
  // The limit is on the magnitude, so a negative roughness is valid. At this extreme the picture's
  // length is tested and not its contents.
  strong.roughness = -cloudgen::max_roughness;
  EXPECT_EQ(cloudgen::check(strong), ErrorCode::ok);
  EXPECT_EQ(cloudgen::generate(strong).size(), cloudgen::bytes_for(64));
  // Coverage and sharpness count only with the curve on, and then their
  // bounds are taken.
  cloudgen::Params loose;
  // Far outside 0..1, yet accepted while the curve is off; the loop below replaces it once the
  // curve is on.
  loose.coverage = 7.0f;
  EXPECT_EQ(cloudgen::check(loose), ErrorCode::ok);
  loose.cover_curve = true;
  for (float coverage : {0.0f, 1.0f})
    for (float sharpness : {0.0f, 1.0f}) {
      loose.coverage = coverage;
      loose.sharpness = sharpness;
      EXPECT_EQ(cloudgen::check(loose), ErrorCode::ok) << coverage << " " << sharpness;
    }
}

TEST(CloudgenInterface, TheVersionIsTheProgramsInEveryForm) {
  // Built from the three numbers, so the version string cannot drift from them unnoticed.
  const std::string text = std::to_string(CLOUDGEN_VERSION_MAJOR) + "." + std::to_string(CLOUDGEN_VERSION_MINOR) +
                           "." + std::to_string(CLOUDGEN_VERSION_PATCH);
  EXPECT_EQ(text, CLOUDGEN_VERSION_STRING);
  EXPECT_EQ(text, CLOUDS_PROJECT_VERSION);
  // Two C strings: the contents have to be compared with STREQ, as EXPECT_EQ would compare the
  // pointers.
  EXPECT_STREQ(cloudgen_version(), CLOUDGEN_VERSION_STRING);
  EXPECT_STREQ(cloudgen::version(), CLOUDGEN_VERSION_STRING);
  EXPECT_EQ(cloudgen::version_major(), CLOUDGEN_VERSION_MAJOR);
  EXPECT_EQ(cloudgen::version_minor(), CLOUDGEN_VERSION_MINOR);
  EXPECT_EQ(cloudgen::version_patch(), CLOUDGEN_VERSION_PATCH);
  EXPECT_EQ(cloudgen_interface_version(), CLOUDGEN_INTERFACE_VERSION);
  EXPECT_EQ(std::string("clouds ") + cloudgen_version(), app::version_text());
}

// First the whole look through the C record, then seven changes to it. The second part is what
// shows that a field is read at all: a call that ignored the shape fields would still pass the
// first, since the look leaves them at their defaults.
TEST(CloudgenInterface, TheCRecordCarriesTheLookToTheSameBytes) {
  const cloudgen::Params p = a_look();
  const std::vector<std::uint8_t> want = cloudgen::generate(p);
  const cloudgen_params c = to_c(p);
  std::vector<std::uint8_t> got(want.size());
  ASSERT_EQ(cloudgen_generate(&c, got.data(), got.size()), CLOUDGEN_OK);
  EXPECT_EQ(got, want);
  // Each look field counts: the same call without it differs.
  for (int field = 0; field < 7; ++field) {
    // Copied afresh from c each time, so the changes do not add up and a difference can be put
    // down to one field.
    cloudgen_params other = c;
    if (field == 0) other.cover_curve = 0;
    if (field == 1) other.coverage = 0.6f;
    if (field == 2) other.straight_alpha = 0;
    if (field == 3) other.rules = CLOUDGEN_RULES_1_1;
    if (field == 4) other.cloud_scale = 2;
    if (field == 5) other.detail = 1.5f;
    if (field == 6) other.shape_time = 0.25f;
    // got is reused; the ASSERT makes sure it was written by this call before it is compared.
    ASSERT_EQ(cloudgen_generate(&other, got.data(), got.size()), CLOUDGEN_OK);
    EXPECT_NE(got, want) << field;
  }
}

// Works the normals out again from the finished picture's alpha bytes and compares them texel by
// texel. The map must therefore be made from the same 8-bit density that generate returns.
TEST(CloudgenInterface, TheNormalMapFollowsTheDensitysSlopesAndWrapsWhenSeamless) {
  for (bool seamless : {false, true}) {
    SCOPED_TRACE(seamless);
    cloudgen::Params p;
    p.size = 64;
    p.seed = 31;
    p.mode = cloudgen::Mode::broken_puffs;
    p.seamless = seamless;
    const std::vector<std::uint8_t> picture = cloudgen::generate(p);
    const std::vector<std::uint8_t> normals = cloudgen::normal_map(p, 8.0f);
    ASSERT_EQ(normals.size(), picture.size());
    const int n = p.size;
    auto density = [&](int i, int j) {
      // Adding n first matters because -1 % n is -1 in C++. With n = 64 the index -1 becomes 63
      // when seamless, and 0 when clamped.
      i = seamless ? (i + n) % n : std::clamp(i, 0, n - 1);
      j = seamless ? (j + n) % n : std::clamp(j, 0, n - 1);
      // The fourth byte of a texel is its alpha, here scaled to 0..1.
      return picture[4 * (std::size_t(i) * n + j) + 3] / 255.0;
    };
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // Strength 8 over a distance of two texels gives the factor 4. With alpha 51 on the left
        // and 102 on the right the slope is 0.2, so x is -0.8: the normal leans away from the
        // denser side. At an open border the clamped neighbour is the texel itself, and the factor
        // stays 4.
        const double x = -4 * (density(i, j + 1) - density(i, j - 1)),
                     y = -4 * (density(i + 1, j) - density(i - 1, j));
        // The normal before scaling is (x, y, 1), so the length is at least 1 and the divisions
        // below cannot fail.
        const double length = std::sqrt(x * x + y * y + 1);
        const std::uint8_t* t = &normals[4 * (std::size_t(i) * n + j)];
        // A byte b stands for b / 127.5 - 1. For x = -0.8 and y = 0 the length is 1.2806 and the
        // component -0.6247, stored as 48, which reads back as -0.6235. Rounding to the nearest
        // byte costs at most half a step, 0.5 / 127.5; the 1e-9 covers the arithmetic here.
        ASSERT_NEAR(t[0] / 127.5 - 1, x / length, 0.5 / 127.5 + 1e-9) << i << "," << j;
        ASSERT_NEAR(t[1] / 127.5 - 1, y / length, 0.5 / 127.5 + 1e-9) << i << "," << j;
        ASSERT_NEAR(t[2] / 127.5 - 1, 1 / length, 0.5 / 127.5 + 1e-9) << i << "," << j;
        ASSERT_EQ(t[3], 255);
      }
    // The buffer form and the C interface give the same bytes.
    std::vector<std::uint8_t> got(normals.size() + 5, 0xA5);
    cloudgen::normal_map(p, 8.0f, got.data(), got.size());
    EXPECT_TRUE(std::equal(normals.begin(), normals.end(), got.begin()));
    EXPECT_EQ(std::vector<std::uint8_t>(got.end() - 5, got.end()), std::vector<std::uint8_t>(5, 0xA5));
    const cloudgen_params c = to_c(p);
    // Cut to the exact size and cleared, so the C++ result left in it cannot pass for the C
    // call's.
    got.assign(normals.size(), 0);
    ASSERT_EQ(cloudgen_normal_map(&c, 8.0f, got.data(), got.size()), CLOUDGEN_OK);
    EXPECT_EQ(got, normals);
    // No strength, no slope: every texel faces straight out.
    const std::vector<std::uint8_t> flat = cloudgen::normal_map(p, 0.0f);
    for (std::size_t t = 0; t < flat.size(); t += 4) {
      // A zero component falls on 127.5 and must round up to 128, and the full z component is 255.
      ASSERT_EQ(flat[t], 128);
      ASSERT_EQ(flat[t + 1], 128);
      ASSERT_EQ(flat[t + 2], 255);
    }
  }
  cloudgen::Params p;
  p.size = 16;
  // The record is valid at size 16, so the strength is the one thing to refuse. The last value is
  // finite and shows the upper limit at work.
  for (float bad : {std::nanf(""), INFINITY, 2 * cloudgen::max_normal_strength}) {
    SCOPED_TRACE(bad);
    std::vector<std::uint8_t> buffer(cloudgen::bytes_for(16), 7);
    try {
      cloudgen::normal_map(p, bad);
      ADD_FAILURE() << "no Error";
    } catch (const cloudgen::Error& e) {
      EXPECT_EQ(e.code(), ErrorCode::bad_strength);
      EXPECT_NE(std::string(e.what()).find("strength"), std::string::npos) << e.what();
    }
    EXPECT_THROW(cloudgen::normal_map(p, bad, buffer.data(), buffer.size()), cloudgen::Error);
    const cloudgen_params c = to_c(p);
    EXPECT_EQ(cloudgen_normal_map(&c, bad, buffer.data(), buffer.size()), CLOUDGEN_BAD_STRENGTH);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(cloudgen::bytes_for(16), 7));
  }
  p.mode = cloudgen::Mode(5);
  const cloudgen_params c = to_c(p);
  std::vector<std::uint8_t> buffer(cloudgen::bytes_for(16));
  EXPECT_EQ(cloudgen_normal_map(&c, 1.0f, buffer.data(), buffer.size()), CLOUDGEN_BAD_MODE);
  // Two faults at once: the mode is reported ahead of the short buffer. The same 3 bytes with a
  // valid mode give CLOUDGEN_BAD_BUFFER below.
  EXPECT_EQ(cloudgen_normal_map(&c, 1.0f, buffer.data(), 3), CLOUDGEN_BAD_MODE);
  p.mode = cloudgen::Mode::dense_banks;
  const cloudgen_params ok = to_c(p);
  EXPECT_EQ(cloudgen_normal_map(&ok, 1.0f, buffer.data(), 3), CLOUDGEN_BAD_BUFFER);
  EXPECT_EQ(cloudgen_normal_map(&ok, 1.0f, nullptr, buffer.size()), CLOUDGEN_BAD_BUFFER);
  EXPECT_EQ(cloudgen_normal_map(nullptr, 1.0f, buffer.data(), buffer.size()), CLOUDGEN_BAD_BUFFER);
  EXPECT_THROW(cloudgen::normal_map(p, 1.0f, buffer.data(), 3), cloudgen::Error);
}

// The C call must judge by struct_size which fields exist. The records here are full ones in
// memory with just struct_size changed, so reading too far would pick up real values and change
// the picture.
TEST(CloudgenInterface, TheCRecordIsReadAsFarAsItsStructSizeReaches) {
  const cloudgen::Params p = a_look();
  const cloudgen_params full = to_c(p);
  std::vector<std::uint8_t> got(cloudgen::bytes_for(p.size));

  // An older, shorter record: the fields past its end are the defaults, even
  // where the caller's memory beyond it holds other values.
  cloudgen_params older = full;
  // The record ends right before cover_curve, although the memory there still says true.
  older.struct_size = offsetof(cloudgen_params, cover_curve);
  cloudgen::Params cut = p;
  // The expected picture. Coverage and sharpness can keep their values, since they do not count
  // with the curve off, and the look has the later fields at their defaults already.
  cut.cover_curve = false;
  cut.straight_alpha = false;
  ASSERT_EQ(cloudgen_generate(&older, got.data(), got.size()), CLOUDGEN_OK);
  EXPECT_EQ(got, cloudgen::generate(cut));
  cloudgen_params shortest = full;
  // The shortest record that is accepted: it ends right behind size, so seed, mode, colour and the
  // others fall back to the defaults.
  shortest.struct_size = offsetof(cloudgen_params, size) + sizeof shortest.size;
  cloudgen::Params sized;
  sized.size = p.size;
  ASSERT_EQ(cloudgen_generate(&shortest, got.data(), got.size()), CLOUDGEN_OK);
  EXPECT_EQ(got, cloudgen::generate(sized));

  // A record that ends before the shape fields: they take their defaults.
  cloudgen::Params shaped = p;
  shaped.cloud_scale = 2;
  shaped.detail = 1.5f;
  shaped.shape_time = 0.25f;
  // The shape values are really in the record, just behind its stated end, and the picture must
  // come out as if they were not.
  cloudgen_params before_shape = to_c(shaped);
  before_shape.struct_size = offsetof(cloudgen_params, cloud_scale);
  ASSERT_EQ(cloudgen_generate(&before_shape, got.data(), got.size()), CLOUDGEN_OK);
  EXPECT_EQ(got, cloudgen::generate(p));

  // Too short to hold the size, or never set: refused, by every call.
  for (std::size_t size : {std::size_t{0}, offsetof(cloudgen_params, size)}) {
    cloudgen_params bad = full;
    bad.struct_size = size;
    EXPECT_EQ(cloudgen_check(&bad), CLOUDGEN_BAD_STRUCT_SIZE) << size;
    EXPECT_EQ(cloudgen_generate(&bad, got.data(), got.size()), CLOUDGEN_BAD_STRUCT_SIZE) << size;
    EXPECT_EQ(cloudgen_normal_map(&bad, 1.0f, got.data(), got.size()), CLOUDGEN_BAD_STRUCT_SIZE) << size;
  }

  // A newer, longer record: taken while its unknown fields are zero (asked
  // for nothing), refused once one of them is not.
  struct Newer {
    // Must stay the first member: the pointer handed over is to this one, and the library finds
    // the later words by reading on from it.
    cloudgen_params known;
    std::uint32_t later[4];
  } newer{};
  newer.known = full;
  // After the copy, which brings the smaller struct_size along.
  newer.known.struct_size = sizeof newer;
  ASSERT_EQ(cloudgen_generate(&newer.known, got.data(), got.size()), CLOUDGEN_OK);
  EXPECT_EQ(got, cloudgen::generate(p));
  // The last of the four words, so the library has to look through to the end of the record and
  // not just at the first unknown field.
  newer.later[3] = 1;
  EXPECT_EQ(cloudgen_check(&newer.known), CLOUDGEN_BAD_STRUCT_SIZE);
  // got holds a finished picture by now; a fresh buffer is needed to see that nothing is written.
  std::vector<std::uint8_t> untouched(got.size(), 0xA5);
  EXPECT_EQ(cloudgen_generate(&newer.known, untouched.data(), untouched.size()), CLOUDGEN_BAD_STRUCT_SIZE);
  EXPECT_EQ(untouched, std::vector<std::uint8_t>(untouched.size(), 0xA5));
}

namespace {

// The looks the density fields are checked in: each a change from the
// defaults that takes another path through the generator.
struct DensityLook {
  const char* what;
  // Runs after the test has set seed, mode and seamless, so a row can override them: "seamless of
  // 1.1.0" is seamless in both passes.
  std::function<void(cloudgen::Params&)> set;
};

// Eight looks, in three modes, open and seamless: 48 runs. The fields a row leaves alone keep
// their defaults, so a new path through the generator needs a row of its own here.
const DensityLook DENSITY_LOOKS[] = {
    {"plain", [](cloudgen::Params&) {}},
    {"cover curve", [](cloudgen::Params& p) { p.cover_curve = true, p.coverage = 0.3f; }},
    {"cover curve of 1.1.0",
     [](cloudgen::Params& p) { p.cover_curve = true, p.coverage = 0.6f, p.rules = cloudgen::rules_1_1; }},
    {"seamless of 1.1.0", [](cloudgen::Params& p) { p.seamless = true, p.rules = cloudgen::rules_1_1; }},
    {"detail", [](cloudgen::Params& p) { p.detail = 0.5f; }},
    {"cloud scale", [](cloudgen::Params& p) { p.cloud_scale = 4; }},
    {"shape time", [](cloudgen::Params& p) { p.shape_time = 0.3f; }},
    {"not a power of two", [](cloudgen::Params& p) { p.size = 300; }},
};

}  // namespace

// Holds the C++ and C density calls to one another exactly, and then compares the 16-bit field
// with the alpha by statistics, since the two are rounded at different points and cannot be equal.
TEST(CloudgenInterface, TheDensityFieldsAreTheAlphaAtSixteenBitsInEveryForm) {
  for (const DensityLook& look : DENSITY_LOOKS)
    for (int mode = 0; mode < 3; ++mode)
      for (bool seamless : {false, true}) {
        SCOPED_TRACE(::testing::Message() << look.what << ", mode " << mode << (seamless ? ", seamless" : ""));
        cloudgen::Params p;
        p.seed = 400 + mode;
        p.mode = cloudgen::Mode(mode);
        p.seamless = seamless;
        look.set(p);
        const std::vector<std::uint8_t> rgba = cloudgen::generate(p);
        const std::vector<std::uint16_t> fine = cloudgen::generate_density16(p);
        const std::size_t texels = static_cast<std::size_t>(p.size) * p.size;
        ASSERT_EQ(fine.size(), texels);
        // The same values whatever the runner, the colour or straight alpha.
        EXPECT_EQ(cloudgen::generate_density16(p, on_threads), fine);
        cloudgen::Params coloured = p;
        // Colour and straight alpha change the picture's colour bytes but must leave the density
        // alone.
        coloured.color = {255, 10, 0};
        coloured.straight_alpha = true;
        EXPECT_EQ(cloudgen::generate_density16(coloured), fine);
        // Floats are the 16-bit values scaled to 0..1; the C calls give both.
        const std::vector<float> field = cloudgen::generate_density_float(p);
        ASSERT_EQ(field.size(), texels);
        // Compared for exact equality, so the library's scaling has to end in the same float as
        // this division.
        for (std::size_t t = 0; t < texels; ++t) ASSERT_EQ(field[t], fine[t] / 65535.0f) << t;
        EXPECT_EQ(cloudgen::generate_density_float(p, on_threads), field);
        const cloudgen_params c = to_c(p);
        // Three guard values; the size passed counts values and not bytes.
        std::vector<std::uint16_t> c_fine(texels + 3, 0xA5A5);
        ASSERT_EQ(cloudgen_generate_density16(&c, c_fine.data(), c_fine.size()), CLOUDGEN_OK);
        EXPECT_TRUE(std::equal(fine.begin(), fine.end(), c_fine.begin()));
        EXPECT_EQ(c_fine.back(), 0xA5A5);
        std::vector<float> c_field(texels);
        ASSERT_EQ(cloudgen_generate_density_float(&c, c_field.data(), c_field.size()), CLOUDGEN_OK);
        EXPECT_EQ(c_field, field);

        // The 16-bit field is the alpha's: within a few byte steps of it, and
        // rising with it (the mean value at each alpha held by many texels).
        // The bytes round down at every level, the 16-bit heights 257 times
        // less, so they part by 1 to 2.5 steps on average (most in mode 2,
        // whose three estimates each round), at most 7 (11 under the rank
        // match of 1.1.0's seamless heights); the cover curve's steep foot
        // turns a height's difference into up to ten times the density's
        // (measured at most 50 steps, on average 3).
        double off_sum = 0, worst = 0;
        std::vector<double> sum(256);
        std::vector<std::size_t> count(256);
        std::size_t inside = 0, finer = 0;
        for (std::size_t t = 0; t < texels; ++t) {
          const int alpha = rgba[4 * t + 3];
          // 65535 / 255 = 257, so dividing by 257 puts the fine value on the alpha's scale: 32896
          // becomes 128.
          const double off = std::fabs(fine[t] / 257.0 - alpha);
          off_sum += off, worst = std::max(worst, off);
          sum[alpha] += fine[t], ++count[alpha];
          // 0 and 65535 are left out as both scales can hold them. A byte widened to 16 bits is a
          // multiple of 257, so any remainder means a value between two bytes.
          if (fine[t] > 0 && fine[t] < 65535) ++inside, finer += fine[t] % 257 != 0;
        }
        // The bounds sit just above the measured figures: 64 for the 50 steps under the curve, 12
        // for the 11 without it.
        EXPECT_LE(off_sum / texels, 3.0);
        EXPECT_LE(worst, p.cover_curve ? 64.0 : 12.0);
        // Not the bytes widened: nearly every value lies between the bytes' steps.
        EXPECT_GT(finer, inside * 9 / 10);
        double last = -1;
        for (int a = 0; a < 256; ++a) {
          // The mean of a few texels is too noisy to order. At size 300 a level needs 90000 / 1000
          // + 5 = 95 texels to count; this also keeps an empty level out of the division below.
          if (count[a] < texels / 1000 + 5) continue;
          const double mean = sum[a] / count[a];
          EXPECT_GT(mean, last) << "alpha " << a;
          last = mean;
        }
        if (p.cover_curve) {
          // Clear where the alpha is clear, and the share with any cloud near coverage.
          std::size_t cloudy = 0;
          for (std::uint16_t v : fine) cloudy += v > 0;
          // Under the 1.1.0 rules the share is not held to the coverage. Under the current ones a
          // coverage of 0.3 must leave between 28 and 32 percent of the texels above zero.
          if (p.rules == cloudgen::rules_current) {
            EXPECT_NEAR(double(cloudy) / texels, p.coverage, 0.02);
          }
        }
        if (seamless) {
          // It tiles: the step across the wrap is like that across an inner line.
          const int n = p.size;
          // Both sums run over rows and columns: across takes the first line against the last,
          // inner the two lines in the middle.
          double across = 0, inner = 0;
          for (int i = 0; i < n; ++i) {
            const auto at = [&](int r, int col) { return double(fine[std::size_t(r) * n + col]); };
            across += std::fabs(at(i, 0) - at(i, n - 1)) + std::fabs(at(0, i) - at(n - 1, i));
            inner += std::fabs(at(i, n / 2) - at(i, n / 2 - 1)) + std::fabs(at(n / 2, i) - at(n / 2 - 1, i));
          }
          // Each sum has 2 * n differences, so 257 * n allows half a byte step for each. It keeps
          // the test from failing where the middle lines happen to be nearly even and inner is
          // close to 0.
          EXPECT_LT(across, 2 * inner + 257.0 * n);
        }
      }
}

TEST(CloudgenInterface, TheDensityFieldsComeBackAfterOneTurnOfShapeTime) {
  cloudgen::Params p;
  p.size = 128;
  p.seed = 5;
  p.mode = cloudgen::Mode::soft_haze;
  const std::vector<std::uint16_t> still = cloudgen::generate_density16(p);
  p.shape_time = 1.0f;
  // Exact equality: time 1 has to land on the very values of time 0, so that a loop closes without
  // a jump.
  EXPECT_EQ(cloudgen::generate_density16(p), still);
  p.shape_time = 0.25f;
  const std::vector<std::uint16_t> moved = cloudgen::generate_density16(p);
  EXPECT_NE(moved, still);
  // A small step of time moves the field a little, not to another picture.
  p.shape_time = 0.26f;
  const std::vector<std::uint16_t> next = cloudgen::generate_density16(p);
  // Sums of absolute differences. The 16-bit values are promoted to int before the subtraction, so
  // a falling value gives a negative number and does not wrap.
  double step = 0, apart = 0;
  for (std::size_t t = 0; t < still.size(); ++t)
    step += std::abs(next[t] - moved[t]), apart += std::abs(moved[t] - still[t]);
  // Time moved 0.01 for step and 0.25 for apart; a quarter leaves wide room for uneven motion,
  // while a new picture at each time would make the two sums about alike.
  EXPECT_LT(step, apart / 4);
}

TEST(CloudgenInterface, TheDensityFieldsRefuseWhatGenerateRefuses) {
  for (const BadCase& c : BAD_CASES) {
    SCOPED_TRACE(c.what);
    cloudgen::Params p;
    p.size = 16;
    c.spoil(p);
    // One form is called without a runner and the other with one, so both ways in are seen to
    // refuse.
    EXPECT_THROW(cloudgen::generate_density16(p), cloudgen::Error);
    EXPECT_THROW(cloudgen::generate_density_float(p, on_threads), cloudgen::Error);
    const cloudgen_params cp = to_c(p);
    // Exactly the 256 values size 16 needs, filled with 7 to show a write.
    std::vector<std::uint16_t> fine(16 * 16, 7);
    std::vector<float> field(16 * 16, 7.0f);
    EXPECT_EQ(cloudgen_generate_density16(&cp, fine.data(), fine.size()), static_cast<cloudgen_status>(c.code));
    EXPECT_EQ(cloudgen_generate_density_float(&cp, field.data(), field.size()),
              static_cast<cloudgen_status>(c.code));
    EXPECT_EQ(fine, std::vector<std::uint16_t>(16 * 16, 7));
    EXPECT_EQ(field, std::vector<float>(16 * 16, 7.0f));
  }
  // Counts in values, not bytes: one value short is refused, untouched.
  cloudgen::Params p;
  p.size = 16;
  const cloudgen_params cp = to_c(p);
  std::vector<std::uint16_t> fine(16 * 16, 7);
  std::vector<float> field(16 * 16, 7.0f);
  // Size 16 needs 256 values whatever their width, 512 bytes here and 1024 as floats, so 255 is
  // one too few in both calls.
  EXPECT_EQ(cloudgen_generate_density16(&cp, fine.data(), fine.size() - 1), CLOUDGEN_BAD_BUFFER);
  EXPECT_EQ(cloudgen_generate_density16(&cp, nullptr, fine.size()), CLOUDGEN_BAD_BUFFER);
  EXPECT_EQ(cloudgen_generate_density16(nullptr, fine.data(), fine.size()), CLOUDGEN_BAD_BUFFER);
  EXPECT_EQ(cloudgen_generate_density_float(&cp, field.data(), field.size() - 1), CLOUDGEN_BAD_BUFFER);
  EXPECT_EQ(fine, std::vector<std::uint16_t>(16 * 16, 7));
  EXPECT_EQ(field, std::vector<float>(16 * 16, 7.0f));
}

namespace {

// FNV-1a over the values as little-endian 16-bit words.
std::uint64_t fnv1a(const std::vector<std::uint16_t>& values) {
  // The result for an empty vector as well. Taking the low byte first by arithmetic, 0x1234 as
  // 0x34 and then 0x12, makes the hash independent of the machine's byte order; the product is
  // meant to wrap at 64 bits.
  std::uint64_t h = 0xcbf29ce484222325u;
  for (std::uint16_t v : values)
    for (int byte : {v & 0xFF, v >> 8}) h = (h ^ static_cast<std::uint64_t>(byte)) * 0x100000001b3u;
  return h;
}

}  // namespace

// Unlike the tests that compare two forms, this one notices when all of them change together. The
// first field is seamless at a power of two, the second open at size 100 with the cover curve.
TEST(CloudgenInterface, TheDensityFieldsHoldTheValuesEveryLanguageGives) {
  // The same two fields are pinned in the C consumer and the Python tests
  // (tests/library/), so that every interface gives these values.
  cloudgen::Params p;
  p.size = 64;
  p.mode = cloudgen::Mode::broken_puffs;
  p.seed = 3;
  p.seamless = true;
  // If the field is changed on purpose, the number has to be changed in the other tests that pin
  // it as well.
  EXPECT_EQ(fnv1a(cloudgen::generate_density16(p)), 0xa0d0b9e8f9f1dd0cu);
  cloudgen::Params q;
  q.size = 100;
  q.mode = cloudgen::Mode::soft_haze;
  q.seed = 8;
  q.cover_curve = true;
  q.coverage = 0.4f;
  EXPECT_EQ(fnv1a(cloudgen::generate_density16(q)), 0xf79c262e528cd064u);
}

TEST(CloudgenInterface, HalfTheCloudScaleIsTakenWhereTheSizeHasRoomForIt) {
  // Clouds twice as large need a first cell of half the size: from 1024 on,
  // for powers of two; a quarter fits no size.
  const struct {
    // Just check is called on these rows, so the 8192 ones cost no picture.
    int size;
    float scale;
    bool taken;
  } cases[] = {{256, 0.5f, false},   {512, 0.5f, false}, {700, 0.5f, false}, {1024, 0.5f, true},
               {1500, 0.5f, false},  {2048, 0.5f, true}, {8192, 0.5f, true}, {8192, 0.25f, false},
               {1024, 0.75f, false}, {1024, 0.0f, false}};
  // 512 is too small and 1500 is no power of two, so both are refused at 0.5. At 1024 the scales
  // 0.75 and 0 are refused too: having room for a half does not open the range below 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "size " << c.size << " scale " << c.scale);
    // The seam has no say in which scales are accepted.
    for (bool seamless : {false, true}) {
      cloudgen::Params p;
      p.size = c.size;
      p.cloud_scale = c.scale;
      p.seamless = seamless;
      EXPECT_EQ(cloudgen::check(p), c.taken ? ErrorCode::ok : ErrorCode::bad_shape);
      const cloudgen_params cp = to_c(p);
      EXPECT_EQ(cloudgen_check(&cp), c.taken ? CLOUDGEN_OK : CLOUDGEN_BAD_SHAPE);
    }
  }
  cloudgen::Params p;
  p.size = 512;
  p.cloud_scale = 0.5f;
  try {
    cloudgen::generate(p);
    ADD_FAILURE() << "taken";
  } catch (const cloudgen::Error& e) {
    // The text must name the sizes that would do and the one given, so a caller can mend the
    // record from the message alone.
    EXPECT_NE(std::string(e.what()).find("0.5 at sizes 1024, 2048, 4096 and 8192; size is 512"), std::string::npos)
        << e.what();
  }
  // Taken, it makes a whole picture in every form, the same in bands.
  p.size = 1024;
  p.mode = cloudgen::Mode::soft_haze;
  const std::vector<std::uint8_t> rgba = cloudgen::generate(p);
  EXPECT_EQ(cloudgen::generate_banded(p, on_threads), rgba);
  EXPECT_EQ(cloudgen::generate_density16(p, on_threads), cloudgen::generate_density16(p));
  // Counts texels with alpha 0, starting at byte 3 and stepping one texel at a time. Fewer than
  // half of the 1048576 may be clear, which an empty or partly filled picture would not meet.
  std::size_t clear = 0;
  for (std::size_t t = 3; t < rgba.size(); t += 4) clear += rgba[t] == 0;
  EXPECT_LT(clear, rgba.size() / 4 / 2);
}
