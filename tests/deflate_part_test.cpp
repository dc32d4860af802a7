// SPDX-License-Identifier: MIT
// DEFLATE parts joined by concatenation: the block walk finds the last block
// of streams made by zlib and by libdeflate in every kind of block, refuses
// streams that are cut short or not DEFLATE, and parts made at every level
// join into one stream that zlib inflates to the data given.
#include "app/output/deflate_part.hpp"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cloudgen/src/cloud_params.hpp"

namespace {

// The joining test cuts the 512 picture at byte 400000, so that size has to give at least as many
// bytes.
std::vector<std::uint8_t> cloud_bytes(std::int32_t size) {
  cloudgen::CLOUDPARAMS params;
  params.SIZE = size;
  params.SEED = 5;
  params.MODE = 1;
  return cloudgen::CLOUDPIXELS(params);
}

std::vector<std::uint8_t> noise_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  std::uint32_t x = 7;
  // The generator wraps modulo 2^32 and starts from a fixed value, so each run gets the same
  // bytes. The top byte is taken because the low bits of such a generator repeat after short
  // periods.
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  return bytes;
}

// A raw stream as zlib makes it at LEVEL with STRATEGY.
std::vector<std::uint8_t> zlib_stream(const std::vector<std::uint8_t>& data, int level, int strategy) {
  // Negative window bits ask zlib for raw DEFLATE with a 32 KiB window and no header or checksum
  // around it, which is the form walk_deflate() is given.
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
  // The bound depends on the level and strategy set just above, so it is asked for after
  // deflateInit2(). With that much room a single Z_FINISH call completes the stream.
  std::vector<std::uint8_t> out(deflateBound(&z, data.size()) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

std::vector<std::uint8_t> libdeflate_stream(const std::vector<std::uint8_t>& data, int level) {
  libdeflate_compressor* c = libdeflate_alloc_compressor(level);
  std::vector<std::uint8_t> out(libdeflate_deflate_compress_bound(c, data.size()));
  // The compressor returns the number of bytes written, or 0 if they did not fit, so a failure
  // leaves an empty stream.
  out.resize(libdeflate_deflate_compress(c, data.data(), data.size(), out.data(), out.size()));
  libdeflate_free_compressor(c);
  return out;
}

// What zlib inflates STREAM to (raw DEFLATE), and whether it ended cleanly.
std::vector<std::uint8_t> inflate_all(const std::string& stream, bool& ended) {
  z_stream z{};
  inflateInit2(&z, -15);
  std::vector<std::uint8_t> out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  int status = Z_OK;
  // Each pass empties one buffer. A stream that stops too early ends the loop as well: with no
  // input left and no progress possible, inflate() returns Z_BUF_ERROR instead of Z_OK.
  while (status == Z_OK) {
    std::uint8_t buffer[65536];
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), buffer, buffer + (sizeof buffer - z.avail_out));
  }
  // Input left over counts as a bad end. If an earlier part were wrongly marked as last, zlib
  // would stop there with the later parts unread.
  ended = status == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  return out;
}

TEST(DeflateWalk, FindsTheLastBlockOfStreamsOfEveryKind) {
  const std::vector<std::uint8_t> cloud = cloud_bytes(512), noise = noise_bytes(200000), empty;
  const struct {
    const char* what;
    std::vector<std::uint8_t> stream;
  } cases[] = {
      {"zlib, stored blocks", zlib_stream(cloud, 0, Z_DEFAULT_STRATEGY)},
      {"zlib, fixed codes", zlib_stream(cloud, 6, Z_FIXED)},
      {"zlib, dynamic codes, fast", zlib_stream(cloud, 1, Z_DEFAULT_STRATEGY)},
      {"zlib, dynamic codes, best", zlib_stream(cloud, 9, Z_DEFAULT_STRATEGY)},
      {"zlib, runs only", zlib_stream(cloud, 6, Z_RLE)},
      {"zlib, literals only", zlib_stream(noise, 6, Z_HUFFMAN_ONLY)},
      {"zlib, nothing", zlib_stream(empty, 6, Z_DEFAULT_STRATEGY)},
      {"libdeflate, stored", libdeflate_stream(noise, 0)},
      {"libdeflate, level 1", libdeflate_stream(cloud, 1)},
      {"libdeflate, level 6", libdeflate_stream(cloud, 6)},
      {"libdeflate, level 12", libdeflate_stream(cloud, 12)},
      {"libdeflate, noise", libdeflate_stream(noise, 6)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.stream.empty());
    const auto blocks = app::walk_deflate(c.stream);
    ASSERT_TRUE(blocks.has_value());
    // end_bit counts bits from the start of the stream and is rounded up to whole bytes: an end at
    // bit 17 means (17 + 7) / 8 = 3 bytes.
    EXPECT_EQ((blocks->end_bit + 7) / 8, c.stream.size()) << "the stream ends in its last byte";
    EXPECT_LT(blocks->last_block_bit, blocks->end_bit);
    // DEFLATE fills each byte from its lowest bit, so bit 19 is bit 3 of byte 2. The shift binds
    // tighter than the &, which leaves just that one bit.
    EXPECT_TRUE(c.stream[blocks->last_block_bit / 8] >> (blocks->last_block_bit % 8) & 1) << "the last-block bit";
  }
}

// 0x07 sets the last-block bit and then the reserved type 3. A stored block gives its length
// twice, the second time with all bits inverted, so length 5 needs FA FF after 05 00. The first
// stored case has zeros there; the second has the right pair but only one of its five bytes.
TEST(DeflateWalk, RefusesStreamsCutShortOrNotDeflate) {
  const std::vector<std::uint8_t> whole = libdeflate_stream(cloud_bytes(256), 6);
  const struct {
    const char* what;
    std::vector<std::uint8_t> stream;
  } cases[] = {
      {"nothing", {}},
      {"half a stream", std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2)},
      {"block type 3", {0x07}},
      {"a stored block's length not matched", {0x01, 0x05, 0x00, 0x00, 0x00}},
      {"a stored block cut short", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a'}},
      {"noise", noise_bytes(4096)},
  };
  for (const auto& c : cases) EXPECT_FALSE(app::walk_deflate(c.stream).has_value()) << c.what;
}

// Noise between two pieces of cloud puts data that hardly compresses next to data that does, so
// the joins fall between unlike blocks. The levels run from 0, which only stores, to 12,
// libdeflate's highest.
TEST(DeflatePart, PartsAtEveryLevelJoinIntoOneStream) {
  const std::vector<std::uint8_t> cloud = cloud_bytes(512), noise = noise_bytes(300000);
  for (int level : {0, 1, 5, 9, 12}) {
    SCOPED_TRACE(level);
    // Three parts of different kinds, each made on its own.
    const std::vector<std::vector<std::uint8_t>> parts = {
        {cloud.begin(), cloud.begin() + 400000}, noise, {cloud.begin() + 400000, cloud.end()}};
    std::string stream;
    std::vector<std::uint8_t> want;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      // Only the final part is made as the last one. Each call adds to the same string, and an
      // empty return value means success.
      ASSERT_EQ(app::deflate_part(parts[i], level, i + 1 == parts.size(), stream), "");
      want.insert(want.end(), parts[i].begin(), parts[i].end());
    }
    bool ended = false;
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing the contents of two large
    // vectors.
    EXPECT_TRUE(inflate_all(stream, ended) == want);
    EXPECT_TRUE(ended);
  }
}

}  // namespace
