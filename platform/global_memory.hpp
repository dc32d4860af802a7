// SPDX-License-Identifier: MIT
// Inspection of the layer's movable-memory blocks, for tests that check that
// every block made is freed again. Internal to platform/ and its tests.
#pragma once

#include <cstddef>

#include "platform/win32_types.hpp"

namespace platform::detail {

std::size_t global_block_count();  // live blocks
std::size_t global_block_size(HGLOBAL mem);  // bytes of a block, 0 if none

}  // namespace platform::detail
