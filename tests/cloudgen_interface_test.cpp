// SPDX-License-Identifier: MIT
// The cloud generator's interfaces for other programs, in this tree: every
// value out of range becomes CLOUDERROR (C++) or an error code (C) naming it,
// before any work and without touching a caller's buffer; the buffer forms
// give the same bytes as the vector; the C record's defaults are the C++
// ones. The installed library is tested from outside in tests/library/.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "app/demo/recipe.hpp"
#include "cloudgen/cloudgen.h"
#include "cloudgen/src/cloud_params.hpp"

using namespace cloudgen;

namespace {

struct BadCase {
  const char* what;
  std::function<void(CLOUDPARAMS&)> spoil;
  int code;
  const char* message;  // what CLOUDERROR::what() says
};

const BadCase BAD_CASES[] = {
    {"size 1", [](CLOUDPARAMS& p) { p.SIZE = 1; }, CLOUDGEN_BAD_SIZE, "SIZE 1 outside 2..8192"},
    {"size 0", [](CLOUDPARAMS& p) { p.SIZE = 0; }, CLOUDGEN_BAD_SIZE, "SIZE 0 outside 2..8192"},
    {"size -1", [](CLOUDPARAMS& p) { p.SIZE = -1; }, CLOUDGEN_BAD_SIZE, "SIZE -1 outside 2..8192"},
    {"size 8193", [](CLOUDPARAMS& p) { p.SIZE = 8193; }, CLOUDGEN_BAD_SIZE, "SIZE 8193 outside 2..8192"},
    {"mode 3", [](CLOUDPARAMS& p) { p.MODE = 3; }, CLOUDGEN_BAD_MODE, "MODE 3 outside 0..2"},
    {"mode -1", [](CLOUDPARAMS& p) { p.MODE = -1; }, CLOUDGEN_BAD_MODE, "MODE -1 outside 0..2"},
    {"red 256", [](CLOUDPARAMS& p) { p.R = 256; }, CLOUDGEN_BAD_COLOUR, "colour (256, 150, 150) outside 0..255"},
    {"green -1", [](CLOUDPARAMS& p) { p.G = -1; }, CLOUDGEN_BAD_COLOUR, "colour (150, -1, 150) outside 0..255"},
    {"blue huge", [](CLOUDPARAMS& p) { p.B = 1 << 30; }, CLOUDGEN_BAD_COLOUR, "outside 0..255"},
    {"scale NaN", [](CLOUDPARAMS& p) { p.SCALE = std::nanf(""); }, CLOUDGEN_BAD_SCALE, "SCALE nan"},
    {"scale inf", [](CLOUDPARAMS& p) { p.SCALE = -INFINITY; }, CLOUDGEN_BAD_SCALE, "SCALE -inf"},
    {"scale 1e30", [](CLOUDPARAMS& p) { p.SCALE = 1e30f; }, CLOUDGEN_BAD_SCALE, "not within -1e+06..1e+06"},
    {"coverage -0.1", [](CLOUDPARAMS& p) { p.CURVE = true; p.COVERAGE = -0.1f; }, CLOUDGEN_BAD_CURVE,
     "COVERAGE -0.1"},
    {"sharpness 1.5", [](CLOUDPARAMS& p) { p.CURVE = true; p.SHARPNESS = 1.5f; }, CLOUDGEN_BAD_CURVE,
     "SHARPNESS 1.5"},
    {"coverage NaN", [](CLOUDPARAMS& p) { p.CURVE = true; p.COVERAGE = std::nanf(""); }, CLOUDGEN_BAD_CURVE,
     "COVERAGE nan"},
    {"rules 0", [](CLOUDPARAMS& p) { p.RULES = 0; }, CLOUDGEN_BAD_RULES, "RULES 0 neither 1 nor 2"},
    {"rules 3", [](CLOUDPARAMS& p) { p.RULES = 3; }, CLOUDGEN_BAD_RULES, "RULES 3 neither 1 nor 2"},
    {"cloud scale 3", [](CLOUDPARAMS& p) { p.CLOUD_SCALE = 3; }, CLOUDGEN_BAD_SHAPE, "CLOUD_SCALE 3 not"},
    {"cloud scale 0.5", [](CLOUDPARAMS& p) { p.CLOUD_SCALE = 0.5f; }, CLOUDGEN_BAD_SHAPE, "CLOUD_SCALE 0.5 not"},
    {"cloud scale past a quarter", [](CLOUDPARAMS& p) { p.CLOUD_SCALE = 8; }, CLOUDGEN_BAD_SHAPE, "CLOUD_SCALE 8 not"},
    {"cloud scale NaN", [](CLOUDPARAMS& p) { p.CLOUD_SCALE = std::nanf(""); }, CLOUDGEN_BAD_SHAPE, "CLOUD_SCALE nan"},
    {"detail -0.1", [](CLOUDPARAMS& p) { p.DETAIL = -0.1f; }, CLOUDGEN_BAD_SHAPE, "DETAIL -0.1 outside 0..2"},
    {"detail NaN", [](CLOUDPARAMS& p) { p.DETAIL = std::nanf(""); }, CLOUDGEN_BAD_SHAPE, "DETAIL nan"},
    {"time NaN", [](CLOUDPARAMS& p) { p.SHAPE_TIME = std::nanf(""); }, CLOUDGEN_BAD_TIME, "SHAPE_TIME nan not finite"},
    {"time infinite", [](CLOUDPARAMS& p) { p.SHAPE_TIME = INFINITY; }, CLOUDGEN_BAD_TIME, "SHAPE_TIME inf not finite"},
};

cloudgen_params to_c(const CLOUDPARAMS& p) {
  cloudgen_params c;
  cloudgen_default_params(&c);
  c.size = p.SIZE;
  c.scale = p.SCALE;
  c.r = p.R;
  c.g = p.G;
  c.b = p.B;
  c.mode = p.MODE;
  c.seed = p.SEED;
  c.seamless = p.SEAMLESS;
  c.curve = p.CURVE;
  c.rules = p.RULES;
  c.cloud_scale = p.CLOUD_SCALE;
  c.detail = p.DETAIL;
  c.shape_time = p.SHAPE_TIME;
  c.coverage = p.COVERAGE;
  c.sharpness = p.SHARPNESS;
  c.straight = p.STRAIGHT;
  return c;
}

}  // namespace

TEST(CloudgenInterface, EveryValueOutOfRangeIsRefusedByNameInBothLanguages) {
  for (const BadCase& c : BAD_CASES) {
    SCOPED_TRACE(c.what);
    CLOUDPARAMS p;
    p.SIZE = 16;
    c.spoil(p);
    EXPECT_EQ(CHECKCLOUDPARAMS(p), c.code);
    try {
      CLOUDPIXELS(p);
      ADD_FAILURE() << "taken";
    } catch (const CLOUDERROR& e) {
      EXPECT_EQ(e.CODE(), c.code);
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // The buffer form refuses the same values, and neither form writes a byte.
    std::vector<std::uint8_t> buffer(16 * 16 * 4 + 16, 0xA5);
    EXPECT_THROW(CLOUDPIXELS(p, buffer), CLOUDERROR);
    const cloudgen_params cp = to_c(p);
    EXPECT_EQ(cloudgen_generate(&cp, buffer.data(), buffer.size()), c.code);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(buffer.size(), 0xA5));
    EXPECT_STRNE(cloudgen_error_text(c.code), cloudgen_error_text(-12345));
  }
}

TEST(CloudgenInterface, ABufferTooSmallIsRefusedAndALargerOneKeepsItsTail) {
  CLOUDPARAMS p;
  p.SIZE = 33;
  p.SEED = 9;
  p.MODE = 2;
  const std::vector<std::uint8_t> want = CLOUDPIXELS(p);
  ASSERT_EQ(want.size(), CLOUDBYTES(33));
  std::vector<std::uint8_t> buffer(want.size() + 7, 0xA5);
  try {
    CLOUDPIXELS(p, std::span(buffer).first(want.size() - 1));
    ADD_FAILURE() << "a short buffer was taken";
  } catch (const CLOUDERROR& e) {
    EXPECT_EQ(e.CODE(), CLOUDGEN_BAD_BUFFER);
  }
  const cloudgen_params cp = to_c(p);
  EXPECT_EQ(cloudgen_generate(&cp, buffer.data(), want.size() - 1), CLOUDGEN_BAD_BUFFER);
  EXPECT_EQ(cloudgen_generate(&cp, nullptr, buffer.size()), CLOUDGEN_BAD_BUFFER);
  EXPECT_EQ(cloudgen_generate(nullptr, buffer.data(), buffer.size()), CLOUDGEN_BAD_BUFFER);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(buffer.size(), 0xA5));

  // A buffer full of old bytes gets exactly the picture, and its tail stays.
  for (bool seamless : {false, true}) {
    p.SEAMLESS = seamless;
    const std::vector<std::uint8_t> picture = CLOUDPIXELS(p);
    CLOUDPIXELS(p, buffer);
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), buffer.begin()));
    EXPECT_EQ(std::vector<std::uint8_t>(buffer.end() - 7, buffer.end()), std::vector<std::uint8_t>(7, 0xA5));
    std::fill(buffer.begin(), buffer.end(), 0xA5);
    const cloudgen_params wrapped = to_c(p);
    ASSERT_EQ(cloudgen_generate(&wrapped, buffer.data(), buffer.size()), CLOUDGEN_OK);
    EXPECT_TRUE(std::equal(picture.begin(), picture.end(), buffer.begin()));
  }
}

TEST(CloudgenInterface, TheCRecordStartsAtTheCppDefaultsAndTheLimitsAgree) {
  cloudgen_params c;
  cloudgen_default_params(&c);
  const CLOUDPARAMS p;
  EXPECT_EQ(c.size, p.SIZE);
  EXPECT_EQ(c.scale, p.SCALE);
  EXPECT_EQ(c.r, p.R);
  EXPECT_EQ(c.g, p.G);
  EXPECT_EQ(c.b, p.B);
  EXPECT_EQ(c.mode, p.MODE);
  EXPECT_EQ(c.seed, p.SEED);
  EXPECT_EQ(c.seamless, 0);
  EXPECT_EQ(c.curve, 0);
  EXPECT_EQ(c.coverage, p.COVERAGE);
  EXPECT_EQ(c.sharpness, p.SHARPNESS);
  EXPECT_EQ(c.straight, 0);
  EXPECT_EQ(c.rules, CLOUDGEN_RULES_CURRENT);
  EXPECT_EQ(p.RULES, RULES_CURRENT);
  EXPECT_EQ(c.cloud_scale, 1.0f);
  EXPECT_EQ(c.mode, CLOUDGEN_MODE_DENSE_BANKS);
  EXPECT_EQ(MODE_BROKEN_PUFFS, 1);
  EXPECT_EQ(MODE_SOFT_HAZE, 2);
  EXPECT_EQ(c.detail, 1.0f);
  EXPECT_EQ(c.shape_time, 0.0f);
  for (std::int32_t size : {MIN_CLOUD_SIZE - 1, MIN_CLOUD_SIZE, 1000, MAX_CLOUD_SIZE, MAX_CLOUD_SIZE + 1}) {
    const std::size_t bytes = size >= MIN_CLOUD_SIZE && size <= MAX_CLOUD_SIZE ? std::size_t(size) * size * 4 : 0;
    EXPECT_EQ(CLOUDBYTES(size), bytes) << size;
    EXPECT_EQ(cloudgen_buffer_size(size), bytes) << size;
  }
  EXPECT_EQ(cloudgen_derived_seed(5, 2), DERIVEDSEED(5, 2));
  EXPECT_EQ(cloudgen_interface_version(), CLOUDGEN_INTERFACE_VERSION);
  EXPECT_STREQ(cloudgen_version(), CLOUDGEN_VERSION_STRING);
  EXPECT_EQ(cloudgen_version_number(), CLOUDGEN_VERSION_NUMBER);
  // The library's version is the program's.
  EXPECT_EQ(std::string("clouds ") + cloudgen_version(), app::VERSIONTEXT());
  // The largest scale is taken, either way.
  CLOUDPARAMS strong;
  strong.SIZE = 64;
  strong.SCALE = -MAX_CLOUD_SCALE;
  EXPECT_EQ(CHECKCLOUDPARAMS(strong), CLOUDGEN_OK);
  EXPECT_EQ(CLOUDPIXELS(strong).size(), CLOUDBYTES(64));
  // Coverage and sharpness count only with the curve on, and then their
  // bounds are taken.
  CLOUDPARAMS loose;
  loose.COVERAGE = 7.0f;
  EXPECT_EQ(CHECKCLOUDPARAMS(loose), CLOUDGEN_OK);
  loose.CURVE = true;
  for (float coverage : {0.0f, 1.0f})
    for (float sharpness : {0.0f, 1.0f}) {
      loose.COVERAGE = coverage;
      loose.SHARPNESS = sharpness;
      EXPECT_EQ(CHECKCLOUDPARAMS(loose), CLOUDGEN_OK) << coverage << " " << sharpness;
    }
}

TEST(CloudgenInterface, TheCRecordCarriesTheLookToTheSameBytes) {
  CLOUDPARAMS p;
  p.SIZE = 48;
  p.SEED = 21;
  p.MODE = 1;
  p.SCALE = 5.5f;
  p.R = 51;
  p.G = 102;
  p.B = 204;
  p.CURVE = true;
  p.COVERAGE = 0.4f;
  p.SHARPNESS = 0.9f;
  p.STRAIGHT = true;
  const std::vector<std::uint8_t> want = CLOUDPIXELS(p);
  const cloudgen_params c = to_c(p);
  std::vector<std::uint8_t> got(want.size());
  ASSERT_EQ(cloudgen_generate(&c, got.data(), got.size()), CLOUDGEN_OK);
  EXPECT_EQ(got, want);
  // Each look field counts: the same call without it differs.
  for (int field = 0; field < 7; ++field) {
    cloudgen_params other = c;
    if (field == 0) other.curve = 0;
    if (field == 1) other.coverage = 0.6f;
    if (field == 2) other.straight = 0;
    if (field == 3) other.rules = CLOUDGEN_RULES_1_1;
    if (field == 4) other.cloud_scale = 2;
    if (field == 5) other.detail = 1.5f;
    if (field == 6) other.shape_time = 0.25f;
    ASSERT_EQ(cloudgen_generate(&other, got.data(), got.size()), CLOUDGEN_OK);
    EXPECT_NE(got, want) << field;
  }
}

TEST(CloudgenInterface, TheNormalMapFollowsTheDensitysSlopesAndWrapsWhenSeamless) {
  for (bool seamless : {false, true}) {
    SCOPED_TRACE(seamless);
    CLOUDPARAMS p;
    p.SIZE = 64;
    p.SEED = 31;
    p.MODE = 1;
    p.SEAMLESS = seamless;
    const std::vector<std::uint8_t> picture = CLOUDPIXELS(p);
    const std::vector<std::uint8_t> normals = CLOUDNORMALS(p, 8.0f);
    ASSERT_EQ(normals.size(), picture.size());
    const int n = p.SIZE;
    auto density = [&](int i, int j) {
      i = seamless ? (i + n) % n : std::clamp(i, 0, n - 1);
      j = seamless ? (j + n) % n : std::clamp(j, 0, n - 1);
      return picture[4 * (std::size_t(i) * n + j) + 3] / 255.0;
    };
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const double x = -4 * (density(i, j + 1) - density(i, j - 1)), y = -4 * (density(i + 1, j) - density(i - 1, j));
        const double length = std::sqrt(x * x + y * y + 1);
        const std::uint8_t* t = &normals[4 * (std::size_t(i) * n + j)];
        ASSERT_NEAR(t[0] / 127.5 - 1, x / length, 0.5 / 127.5 + 1e-9) << i << "," << j;
        ASSERT_NEAR(t[1] / 127.5 - 1, y / length, 0.5 / 127.5 + 1e-9) << i << "," << j;
        ASSERT_NEAR(t[2] / 127.5 - 1, 1 / length, 0.5 / 127.5 + 1e-9) << i << "," << j;
        ASSERT_EQ(t[3], 255);
      }
    // The C interface gives the same bytes.
    const cloudgen_params c = to_c(p);
    std::vector<std::uint8_t> got(normals.size());
    ASSERT_EQ(cloudgen_normal_map(&c, 8.0f, got.data(), got.size()), CLOUDGEN_OK);
    EXPECT_EQ(got, normals);
    // No strength, no slope: every texel faces straight out.
    const std::vector<std::uint8_t> flat = CLOUDNORMALS(p, 0.0f);
    for (std::size_t t = 0; t < flat.size(); t += 4) {
      ASSERT_EQ(flat[t], 128);
      ASSERT_EQ(flat[t + 1], 128);
      ASSERT_EQ(flat[t + 2], 255);
    }
  }
  CLOUDPARAMS p;
  p.SIZE = 16;
  for (float bad : {std::nanf(""), INFINITY, 2 * MAX_NORMAL_STRENGTH}) {
    SCOPED_TRACE(bad);
    try {
      CLOUDNORMALS(p, bad);
      ADD_FAILURE() << "no CLOUDERROR";
    } catch (const CLOUDERROR& e) {
      EXPECT_EQ(e.CODE(), CLOUDGEN_BAD_STRENGTH);
    }
    const cloudgen_params c = to_c(p);
    std::vector<std::uint8_t> buffer(CLOUDBYTES(16), 7);
    EXPECT_EQ(cloudgen_normal_map(&c, bad, buffer.data(), buffer.size()), CLOUDGEN_BAD_STRENGTH);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(CLOUDBYTES(16), 7));
  }
  p.MODE = 5;
  const cloudgen_params c = to_c(p);
  std::vector<std::uint8_t> buffer(CLOUDBYTES(16));
  EXPECT_EQ(cloudgen_normal_map(&c, 1.0f, buffer.data(), buffer.size()), CLOUDGEN_BAD_MODE);
  EXPECT_EQ(cloudgen_normal_map(&c, 1.0f, buffer.data(), 3), CLOUDGEN_BAD_MODE);
  p.MODE = 0;
  const cloudgen_params ok = to_c(p);
  EXPECT_EQ(cloudgen_normal_map(&ok, 1.0f, buffer.data(), 3), CLOUDGEN_BAD_BUFFER);
}

TEST(CloudgenInterface, TheCRecordCarriesItsSizeAndARecordOfNoneIsRefused) {
  cloudgen_params c;
  cloudgen_default_params(&c);
  EXPECT_EQ(c.struct_size, sizeof(cloudgen_params));
  c.size = 16;
  std::vector<std::uint8_t> buffer(CLOUDBYTES(16), 0xA5);
  // A record set up by hand, without the init function, says nothing of its size.
  cloudgen_params bare = c;
  bare.struct_size = 0;
  EXPECT_EQ(cloudgen_generate(&bare, buffer.data(), buffer.size()), CLOUDGEN_BAD_RECORD);
  EXPECT_EQ(cloudgen_normal_map(&bare, 1.0f, buffer.data(), buffer.size()), CLOUDGEN_BAD_RECORD);
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(buffer.size(), 0xA5));
  // A later build's longer record: the fields this library knows count.
  struct Longer {
    cloudgen_params known;
    std::int32_t later = 12345;
  } longer;
  cloudgen_init_params(&longer.known, sizeof longer);
  EXPECT_EQ(longer.known.struct_size, sizeof longer);
  EXPECT_EQ(longer.later, 12345);  // past what this library knows: left alone
  longer.known.size = 16;
  ASSERT_EQ(cloudgen_generate(&longer.known, buffer.data(), buffer.size()), CLOUDGEN_OK);
  CLOUDPARAMS p;
  p.SIZE = 16;
  EXPECT_EQ(buffer, CLOUDPIXELS(p));
  // A record shorter than the first one is left untouched.
  cloudgen_params short_one;
  std::memset(&short_one, 0x5A, sizeof short_one);
  cloudgen_init_params(&short_one, sizeof short_one - 4);
  EXPECT_EQ(short_one.size, 0x5A5A5A5A);
}
