// SPDX-License-Identifier: MIT
// The layer's handle tables: 32-bit handles for objects the layer owns. A handle
// carries a slot index and a generation count, so a handle whose object is gone
// (a second DestroyWindow, a deleted region) finds nothing instead of a newer
// object in the same slot. 0 is never a valid handle.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::detail {

template <typename T>
class HandleTable {
 public:
  static constexpr std::uint32_t INDEX_BITS = 20;
  static constexpr std::uint32_t INDEX_MASK = (1u << INDEX_BITS) - 1;

  // Takes ownership; returns the new handle, or 0 when the table is full.
  std::uint32_t insert(std::unique_ptr<T> object) {
    std::uint32_t index;
    if (!free_.empty()) {
      index = free_.back();
      free_.pop_back();
    } else {
      if (slots_.size() >= INDEX_MASK) return 0;
      index = static_cast<std::uint32_t>(slots_.size());
      slots_.push_back(Slot{});
    }
    Slot& slot = slots_[index];
    slot.generation = (slot.generation + 1) & 0xFFFu;
    if (slot.generation == 0) slot.generation = 1;
    slot.object = std::move(object);
    return (slot.generation << INDEX_BITS) | (index + 1);
  }

  T* find(std::uint32_t handle) const {
    const Slot* slot = slot_of(handle);
    return slot ? slot->object.get() : nullptr;
  }

  // Removes the object and hands it back (so callers can finish with it).
  std::unique_ptr<T> take(std::uint32_t handle) {
    Slot* slot = const_cast<Slot*>(slot_of(handle));
    if (!slot) return nullptr;
    std::unique_ptr<T> object = std::move(slot->object);
    free_.push_back((handle & INDEX_MASK) - 1);
    return object;
  }

  bool erase(std::uint32_t handle) { return take(handle) != nullptr; }

  std::size_t live_count() const { return slots_.size() - free_.size(); }

  template <typename F>
  void for_each(F&& f) const {
    for (std::size_t i = 0; i < slots_.size(); ++i)
      if (slots_[i].object)
        f((slots_[i].generation << INDEX_BITS) | static_cast<std::uint32_t>(i + 1), *slots_[i].object);
  }

 private:
  struct Slot {
    std::uint32_t generation = 0;
    std::unique_ptr<T> object;
  };

  const Slot* slot_of(std::uint32_t handle) const {
    const std::uint32_t index = handle & INDEX_MASK;
    if (index == 0 || index > slots_.size()) return nullptr;
    const Slot& slot = slots_[index - 1];
    if (!slot.object || slot.generation != (handle >> INDEX_BITS)) return nullptr;
    return &slot;
  }

  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
};

}  // namespace platform::detail
