// SPDX-License-Identifier: MIT
// The cloud generator's interfaces for other programs, in this tree: every
// value out of range becomes CLOUDERROR (C++) or an error code (C) naming it,
// before any work and without touching a caller's buffer; the buffer forms
// give the same bytes as the vector; the C record's defaults are the C++
// ones. The installed library is tested from outside in tests/library/.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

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
  for (std::int32_t size : {MIN_CLOUD_SIZE - 1, MIN_CLOUD_SIZE, 1000, MAX_CLOUD_SIZE, MAX_CLOUD_SIZE + 1}) {
    const std::size_t bytes = size >= MIN_CLOUD_SIZE && size <= MAX_CLOUD_SIZE ? std::size_t(size) * size * 4 : 0;
    EXPECT_EQ(CLOUDBYTES(size), bytes) << size;
    EXPECT_EQ(cloudgen_buffer_size(size), bytes) << size;
  }
  EXPECT_EQ(cloudgen_derived_seed(5, 2), DERIVEDSEED(5, 2));
  EXPECT_EQ(cloudgen_interface_version(), CLOUDGEN_INTERFACE_VERSION);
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
  for (int field = 0; field < 3; ++field) {
    cloudgen_params other = c;
    if (field == 0) other.curve = 0;
    if (field == 1) other.coverage = 0.6f;
    if (field == 2) other.straight = 0;
    ASSERT_EQ(cloudgen_generate(&other, got.data(), got.size()), CLOUDGEN_OK);
    EXPECT_NE(got, want) << field;
  }
}
