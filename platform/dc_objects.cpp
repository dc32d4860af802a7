// SPDX-License-Identifier: MIT
// The shared device-context table (see dc_objects.hpp).
#include "platform/dc_objects.hpp"

namespace platform::detail {

HandleTable<DeviceContext>& dc_table() {
  static HandleTable<DeviceContext> table;
  return table;
}

}  // namespace platform::detail
