// SPDX-License-Identifier: MIT
// A real Mesa GL context for tests and benchmarks: a hidden window of our
// platform layer with a double-buffered compatibility context made current,
// on SDL's offscreen video driver (no display needed).
#pragma once

#include <gtest/gtest.h>

namespace testsupport {

// Opens the window and context once per process (later calls reuse them; the
// size of the first call wins). Sets framework::WIDTH/HEIGHT to the size.
// Aborts the test program with a clear message if no context can be made.
void ensure_gl_context(int width = 800, int height = 600);

// Base fixture for tests that need GL: ensures the context and resets the GL
// state that tests commonly touch (matrices, enables, blend, errors) before each test.
class GlTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace testsupport
