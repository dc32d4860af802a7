// SPDX-License-Identifier: MIT
// What a texture loader leaves on the bound 2D texture, read back from GL: the
// filters and the wrap mode the framework asks for. Builds on a current GL
// context (gl_context.hpp).
#pragma once

#include <GL/gl.h>

namespace testsupport {

// Expects the bound 2D texture to filter with min_filter and mag_filter and to
// wrap both coordinates with wrap.
void expect_texture_parameters(GLint min_filter, GLint mag_filter, GLint wrap);

}  // namespace testsupport
