// SPDX-License-Identifier: MIT
// One part of a DEFLATE stream made by libdeflate, ready to be followed by
// the next part: libdeflate only makes whole streams, whose last block says
// "last", so a part that is not the stream's last has that bit cleared and is
// closed with an empty stored block, as zlib's sync flush closes one; the
// parts then join into one stream by plain concatenation. Finding the last
// block means walking the part's blocks (their Huffman codes, not their
// data). Builds on libdeflate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace app {

// RAW deflated at LEVEL (libdeflate's 0..12; zlib's 0..9 mean about the same),
// appended to OUT: a whole stream when FINAL, else a part that ends on a byte
// boundary with the last-block bit cleared. "" or what went wrong.
std::string deflate_part(std::span<const std::uint8_t> raw, int level, bool final, std::string& out);

// Where the last block of the raw DEFLATE stream STREAM begins and where the
// stream ends, in bits from its first byte; nullopt for a stream that is not
// well formed or ends early.
struct DeflateBlocks {
  std::size_t last_block_bit = 0, end_bit = 0;
};
std::optional<DeflateBlocks> walk_deflate(std::span<const std::uint8_t> stream);

}  // namespace app
