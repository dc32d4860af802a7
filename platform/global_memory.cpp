// SPDX-License-Identifier: MIT
// Movable global memory: blocks addressed by handle that keep their contents
// when resized and may move while unlocked. Stands in for Win32 GlobalAlloc,
// GlobalLock, GlobalUnlock, GlobalReAlloc and GlobalFree.
#include <cstring>
#include <memory>
#include <vector>

#include "platform/handle_table.hpp"
#include "platform/win32.hpp"

namespace platform {
namespace {

struct MemoryBlock {
  std::vector<std::uint8_t> bytes;
  std::uint32_t locks = 0;
};

detail::HandleTable<MemoryBlock>& blocks() {
  static detail::HandleTable<MemoryBlock> table;
  return table;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  auto block = std::make_unique<MemoryBlock>();
  (void)flags;  // new blocks are always zeroed, which covers GMEM_ZEROINIT
  block->bytes.assign(bytes, 0);
  return blocks().insert(std::move(block));
}

void* GlobalLock(HGLOBAL mem) {
  MemoryBlock* block = blocks().find(mem);
  if (!block) return nullptr;
  ++block->locks;
  // A zero-byte block has no address to hand out, as in Win32.
  return block->bytes.empty() ? nullptr : block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL mem) {
  MemoryBlock* block = blocks().find(mem);
  if (!block || block->locks == 0) return FALSE;
  --block->locks;
  return block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, std::size_t bytes, UINT flags) {
  MemoryBlock* block = blocks().find(mem);
  if (!block) return 0;
  // A locked block may only move when the caller says it may.
  if (block->locks > 0 && !(flags & GMEM_MOVEABLE) && bytes > block->bytes.capacity()) return 0;
  block->bytes.resize(bytes, 0);
  return mem;
}

HGLOBAL GlobalFree(HGLOBAL mem) { return blocks().erase(mem) ? 0 : mem; }

namespace detail {
std::size_t global_block_count() { return blocks().live_count(); }
std::size_t global_block_size(HGLOBAL mem) {
  const MemoryBlock* block = blocks().find(mem);
  return block ? block->bytes.size() : 0;
}
}  // namespace detail

}  // namespace platform
