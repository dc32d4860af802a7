// SPDX-License-Identifier: MIT
// DEFLATE parts joined by concatenation (see deflate_part.hpp).
#include "app/output/deflate_part.hpp"

#include <libdeflate.h>

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

namespace app {

namespace {

// Bits taken from the stream's bytes, least significant first.
class Bits {
 public:
  explicit Bits(std::span<const std::uint8_t> in) : in_(in) {}

  // The next N (<= 32) bits without taking them; past the end they read 0.
  std::uint32_t peek(int n) {
    if (count_ < n) refill();
    return static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
  }
  void skip(int n) {
    peek(n);
    buffer_ >>= n;
    count_ -= n;
    bit_ += static_cast<std::size_t>(n);
  }
  std::uint32_t take(int n) {
    const std::uint32_t v = n ? peek(n) : 0;
    skip(n);
    return v;
  }
  void to_byte() { skip(static_cast<int>((8 - bit_ % 8) % 8)); }
  // N whole bytes on from a byte boundary.
  void skip_bytes(std::size_t n) {
    bit_ += n * 8;
    buffer_ = 0;
    count_ = 0;
  }
  std::size_t bit() const { return bit_; }
  bool past_end() const { return bit_ > in_.size() * 8; }

 private:
  // Whole bytes into the buffer up to at least 56 bits: eight at once where
  // the stream has them.
  void refill() {
    std::size_t at = (bit_ + static_cast<std::size_t>(count_)) / 8;
    if (std::endian::native == std::endian::little && at + 8 <= in_.size()) {
      std::uint64_t word;
      std::memcpy(&word, in_.data() + at, 8);
      const int bytes = (63 - count_) / 8;  // those that fit whole
      buffer_ |= (word & (~std::uint64_t{0} >> (64 - 8 * bytes))) << count_;
      count_ += bytes * 8;
      return;
    }
    while (count_ <= 56) {
      buffer_ |= static_cast<std::uint64_t>(at < in_.size() ? in_[at] : 0) << count_;
      ++at;
      count_ += 8;
    }
  }

  std::span<const std::uint8_t> in_;
  std::size_t bit_ = 0;  // bits taken
  std::uint64_t buffer_ = 0;
  int count_ = 0;  // bits in buffer_, always at a whole byte past bit_
};

constexpr int MOST_BITS = 15;

// A canonical Huffman code as a table of every pattern of its longest code's
// length: the
// symbol whose code the pattern starts with (codes come most significant bit
// first, so the table is filled at their reversed bits) and its length.
class Huffman {
 public:
  // EXTRA (or null): bits that follow each symbol's code, which a walk skips
  // with it, folded into the entry's length.
  bool build(const std::uint8_t* lengths, int symbols, const std::uint8_t* extra = nullptr) {
    std::array<int, MOST_BITS + 1> count{};
    for (int s = 0; s < symbols; ++s) ++count[lengths[s]];
    count[0] = 0;
    std::array<int, MOST_BITS + 2> next{};
    int code = 0;
    for (int bits = 1; bits <= MOST_BITS; ++bits) {
      code = (code + count[bits - 1]) << 1;
      next[bits] = code;
      if (code + count[bits] > (1 << bits)) return false;  // more codes than fit
    }
    bits_ = 1;
    for (int b = 1; b <= MOST_BITS; ++b)
      if (count[b]) bits_ = b;
    table_.assign(std::size_t{1} << bits_, 0);
    for (int s = 0; s < symbols; ++s) {
      const int len = lengths[s];
      if (!len) continue;
      const int c = next[len]++;
      int reversed = 0;
      for (int b = 0; b < len; ++b) reversed |= ((c >> b) & 1) << (len - 1 - b);
      for (int fill = reversed; fill < (1 << bits_); fill += 1 << len)
        table_[static_cast<std::size_t>(fill)] =
            static_cast<std::uint16_t>(s << 5 | (len + (extra ? extra[s] : 0)));
    }
    return true;
  }
  // The next symbol, or -1 for a pattern no code starts.
  int decode(Bits& bits) const {
    const std::uint16_t entry = table_[bits.peek(bits_)];
    if (!entry) return -1;
    bits.skip(entry & 31);
    return entry >> 5;
  }

 private:
  std::vector<std::uint16_t> table_;
  int bits_ = 1;  // the longest code's length: the table's index
};

constexpr std::array<std::uint8_t, 29> LENGTH_EXTRA = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint8_t, 30> DISTANCE_EXTRA = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                         6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// LENGTH_EXTRA by literal/length symbol (0 for literals and the end of block).
constexpr std::array<std::uint8_t, 288> LITERAL_EXTRA = [] {
  std::array<std::uint8_t, 288> extra{};
  for (std::size_t s = 257; s <= 285; ++s) extra[s] = LENGTH_EXTRA[s - 257];
  return extra;
}();

// The code lengths of a dynamic block's two codes, read from its header.
bool read_dynamic(Bits& bits, Huffman& literals, Huffman& distances) {
  const int hlit = static_cast<int>(bits.take(5)) + 257, hdist = static_cast<int>(bits.take(5)) + 1;
  const int hclen = static_cast<int>(bits.take(4)) + 4;
  static constexpr std::array<std::uint8_t, 19> ORDER = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                         11, 4,  12, 3, 13, 2, 14, 1, 15};
  std::array<std::uint8_t, 19> code_lengths{};
  for (int i = 0; i < hclen; ++i)
    code_lengths[ORDER[static_cast<std::size_t>(i)]] = static_cast<std::uint8_t>(bits.take(3));
  Huffman lengths_code;
  if (hlit > 286 || hdist > 30 || !lengths_code.build(code_lengths.data(), 19)) return false;
  std::array<std::uint8_t, 286 + 30> lengths{};
  for (int i = 0; i < hlit + hdist;) {
    const int symbol = lengths_code.decode(bits);
    if (symbol < 0) return false;
    if (symbol < 16) {
      lengths[static_cast<std::size_t>(i++)] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t value = 0;
    int repeat = 0;
    if (symbol == 16) {
      if (i == 0) return false;
      value = lengths[static_cast<std::size_t>(i - 1)];
      repeat = 3 + static_cast<int>(bits.take(2));
    } else if (symbol == 17) {
      repeat = 3 + static_cast<int>(bits.take(3));
    } else {
      repeat = 11 + static_cast<int>(bits.take(7));
    }
    if (i + repeat > hlit + hdist) return false;
    while (repeat--) lengths[static_cast<std::size_t>(i++)] = value;
  }
  return lengths[256] != 0 && literals.build(lengths.data(), hlit, LITERAL_EXTRA.data()) &&
         distances.build(lengths.data() + hlit, hdist, DISTANCE_EXTRA.data());
}

const Huffman& fixed_literals() {
  static const Huffman code = [] {
    std::array<std::uint8_t, 288> lengths{};
    for (int s = 0; s < 288; ++s)
      lengths[static_cast<std::size_t>(s)] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    Huffman h;
    h.build(lengths.data(), 288, LITERAL_EXTRA.data());
    return h;
  }();
  return code;
}

const Huffman& fixed_distances() {
  static const Huffman code = [] {
    std::array<std::uint8_t, 30> lengths;
    lengths.fill(5);
    Huffman h;
    h.build(lengths.data(), 30, DISTANCE_EXTRA.data());
    return h;
  }();
  return code;
}

// A compressed block's symbols up to its end-of-block code. Only where each
// symbol ends matters, never its value.
bool skip_symbols(Bits& bits, const Huffman& literals, const Huffman& distances) {
  for (;;) {
    const int symbol = literals.decode(bits);
    if (symbol < 0 || symbol > 285 || bits.past_end()) return false;
    if (symbol < 256) continue;
    if (symbol == 256) return true;
    // The length's and the distance's extra bits were skipped with their codes.
    if (distances.decode(bits) < 0) return false;
  }
}

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

}  // namespace

std::optional<DeflateBlocks> walk_deflate(std::span<const std::uint8_t> stream) {
  Bits bits(stream);
  Huffman literals, distances;
  for (;;) {
    const std::size_t header = bits.bit();
    const bool last = bits.take(1) != 0;
    const std::uint32_t type = bits.take(2);
    if (type == 0) {
      bits.to_byte();
      const std::uint32_t length = bits.take(16), complement = bits.take(16);
      if ((length ^ 0xFFFFu) != complement) return std::nullopt;
      bits.skip_bytes(length);
    } else if (type == 1) {
      if (!skip_symbols(bits, fixed_literals(), fixed_distances())) return std::nullopt;
    } else if (type == 2) {
      if (!read_dynamic(bits, literals, distances) || !skip_symbols(bits, literals, distances)) return std::nullopt;
    } else {
      return std::nullopt;
    }
    if (bits.past_end()) return std::nullopt;
    if (last) return DeflateBlocks{header, bits.bit()};
  }
}

std::string deflate_part(std::span<const std::uint8_t> raw, int level, bool final, std::string& out) {
  // A compressor holds some hundreds of kilobytes of tables: one a thread
  // and level, kept for the thread's next part.
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor;
  thread_local int compressor_level = -1;
  if (!compressor || compressor_level != level) {
    compressor.reset(libdeflate_alloc_compressor(level));
    compressor_level = compressor ? level : -1;
    if (!compressor) return "cannot start the PNG encoder";
  }
  // The part is made in room kept by the thread from part to part, and only
  // its bytes are appended: room of the bound's size, new and zeroed for
  // every part, cost as much as a tenth of an export's time in page faults.
  thread_local std::unique_ptr<std::uint8_t[]> room;
  thread_local std::size_t room_size = 0;
  const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), raw.size());
  if (room_size < bound) {
    room = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
    room_size = bound;
  }
  std::uint8_t* bytes = room.get();
  const std::size_t made = libdeflate_deflate_compress(compressor.get(), raw.data(), raw.size(), bytes, bound);
  if (made == 0) return "the PNG encoder failed";
  if (final) {
    out.append(reinterpret_cast<const char*>(bytes), made);
    return {};
  }
  const std::optional<DeflateBlocks> blocks = walk_deflate({bytes, made});
  if (!blocks || (blocks->end_bit + 7) / 8 != made) return "the PNG encoder failed";
  // Not the last block after all, and then an empty stored block at the
  // stream's end: three zero bits, zeros to the byte, LEN 0 and its complement.
  bytes[blocks->last_block_bit / 8] &= static_cast<std::uint8_t>(~(1u << (blocks->last_block_bit % 8)));
  if (blocks->end_bit % 8) bytes[made - 1] &= static_cast<std::uint8_t>((1u << (blocks->end_bit % 8)) - 1);
  const std::size_t at = out.size();
  out.append(reinterpret_cast<const char*>(bytes), made);
  out.resize(at + (blocks->end_bit + 3 + 7) / 8, '\0');
  out.append("\x00\x00\xff\xff", 4);
  return {};
}

}  // namespace app
