// SPDX-License-Identifier: MIT
// The bound 2D texture's filters and wrap modes, read back with
// glGetTexParameteriv and compared with what a loader should have set.
#include "support/texture_state.hpp"

#include <gtest/gtest.h>

namespace testsupport {

void expect_texture_parameters(GLint min_filter, GLint mag_filter, GLint wrap) {
  const struct {
    const char* name;
    GLenum parameter;
    GLint expected;
  } parameters[] = {
      {"min filter", GL_TEXTURE_MIN_FILTER, min_filter},
      {"mag filter", GL_TEXTURE_MAG_FILTER, mag_filter},
      {"wrap s", GL_TEXTURE_WRAP_S, wrap},
      {"wrap t", GL_TEXTURE_WRAP_T, wrap},
  };
  for (const auto& p : parameters) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, p.parameter, &value);
    EXPECT_EQ(value, p.expected) << p.name;
  }
}

}  // namespace testsupport
