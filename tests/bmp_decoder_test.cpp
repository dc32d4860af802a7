// SPDX-License-Identifier: MIT
// The BMP decoder behind LoadImageA: malformed files are rejected with a reason
// and never read outside the file; every supported format decodes to the rows a
// DIB section holds; LoadImageA and GetObjectA hand the result out as Win32 does.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <limits>

#include "bmp_writer.hpp"
#include "platform/bitmap_file.hpp"
#include "platform/win32.hpp"

using platform::RGBQUAD;
using platform::detail::bitmap_pixel;
using platform::detail::decode_bitmap;
using namespace bmptest;

namespace {

std::vector<std::uint8_t> base24() { return make_bmp(rgb24(4, 4)); }

// A 2 x 2 16-bit BI_BITFIELDS picture with the given red, green and blue masks.
std::vector<std::uint8_t> bitfields16(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
  BmpPicture s = rgb24(2, 2);
  s.bits = 16;
  s.compression = 3;
  s.masks[0] = red;
  s.masks[1] = green;
  s.masks[2] = blue;
  s.pixels.assign(8, 0);
  return make_bmp(s);
}

std::vector<std::uint8_t> with32(std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  put32(b, at, v);
  return b;
}
std::vector<std::uint8_t> with16(std::vector<std::uint8_t> b, std::size_t at, std::uint32_t v) {
  put16(b, at, v);
  return b;
}

BmpPicture pal8(std::int32_t width, std::int32_t height, std::vector<std::uint32_t> palette) {
  BmpPicture s;
  s.width = width;
  s.height = height;
  s.bits = 8;
  s.palette = std::move(palette);
  s.colors_used = static_cast<std::uint32_t>(s.palette.size());
  s.pixels.assign(stride_of(width, 8) * (height < 0 ? -height : height), 0);
  return s;
}

struct Malformed {
  const char* name;
  std::function<std::vector<std::uint8_t>()> make;
  const char* reason;  // a part of the message
};

std::uint32_t rgb(const RGBQUAD& q) { return (q.rgbRed << 16) | (q.rgbGreen << 8) | q.rgbBlue; }

}  // namespace

TEST(BmpDecoder, RejectsEveryMalformedFileWithAReason) {
  const std::vector<Malformed> cases = {
      {"empty file", [] { return std::vector<std::uint8_t>{}; }, "shorter than the 14-byte"},
      {"13 bytes",
       [] {
         auto b = base24();
         b.resize(13);
         return b;
       },
       "shorter than the 14-byte"},
      {"wrong signature",
       [] {
         auto b = base24();
         b[1] = 'N';
         return b;
       },
       "signature"},
      {"14 bytes only",
       [] {
         auto b = base24();
         b.resize(14);
         return b;
       },
       "header cut short"},
      {"info header cut short",
       [] {
         auto b = base24();
         b.resize(40);
         return b;
       },
       "header cut short"},
      {"pixel data cut short",
       [] {
         auto b = base24();
         b.resize(b.size() - 5);
         return b;
       },
       "cut short"},
      {"bfOffBits at the end",
       [] {
         auto b = base24();
         return with32(b, 10, static_cast<std::uint32_t>(b.size()));
       },
       "past the end"},
      {"bfOffBits far past the end", [] { return with32(base24(), 10, 0xFFFFFFF0u); }, "past the end"},
      {"bfOffBits inside the headers", [] { return with32(base24(), 10, 20); }, "inside the headers"},
      {"biSize 0", [] { return with32(base24(), 14, 0); }, "header size"},
      {"biSize 66", [] { return with32(base24(), 14, 66); }, "header size"},
      {"biSize 0xFFFFFFFF", [] { return with32(base24(), 14, 0xFFFFFFFFu); }, "header size"},
      {"width 0", [] { return with32(base24(), 18, 0); }, "width"},
      {"width negative", [] { return with32(base24(), 18, static_cast<std::uint32_t>(-4)); }, "width"},
      {"height 0", [] { return with32(base24(), 22, 0); }, "height is 0"},
      {"height -2147483648", [] { return with32(base24(), 22, 0x80000000u); }, "height"},
      {"size overflows 32 bits", [] { return with32(with32(base24(), 18, 65536), 22, 65536); }, "too large"},
      {"size overflows 64 bits",
       [] { return with32(with32(with32(base24(), 18, 0x7FFFFFFF), 22, 0x7FFFFFFF), 28, 32); }, "too large"},
      {"size beyond the file", [] { return with32(with32(base24(), 18, 1000), 22, 1000); }, "cut short"},
      {"bit count 0", [] { return with16(base24(), 28, 0); }, "bit count"},
      {"bit count 3", [] { return with16(base24(), 28, 3); }, "bit count"},
      {"bit count 7", [] { return with16(base24(), 28, 7); }, "bit count"},
      {"bit count 30000", [] { return with16(base24(), 28, 30000); }, "bit count"},
      {"planes 0", [] { return with16(base24(), 26, 0); }, "planes"},
      {"planes 2", [] { return with16(base24(), 26, 2); }, "planes"},
      {"colour count 257",
       [] {
         return with32(make_bmp(pal8(2, 2, {0x000000, 0xFFFFFF})), 46, 257);
       },
       "above 256"},
      {"colour table past the end",
       [] {
         return with32(make_bmp(pal8(2, 2, {0x000000, 0xFFFFFF})), 46, 200);
       },
       "past the end"},
      {"bitfields mask zero", [] { return bitfields16(0xF800, 0, 0x001F); }, "mask is zero"},
      {"bitfields mask wider than the pixel", [] { return bitfields16(0x1F800, 0x07E0, 0x001F); },
       "wider than a 16-bit pixel"},
      {"bitfields masks cut short",
       [] {
         auto b = with32(base24(), 30, 3);
         b = with16(b, 28, 32);
         b.resize(56);
         return b;
       },
       "masks cut short"},
      {"bitfields on 24 bits", [] { return with32(base24(), 30, 3); }, "BI_BITFIELDS"},
      {"top-down with compression",
       [] {
         BmpPicture s = pal8(2, -2, {0, 0xFFFFFF});
         s.compression = 1;
         return make_bmp(s);
       },
       "top-down"},
      {"RLE8",
       [] {
         BmpPicture s = pal8(2, 2, {0, 0xFFFFFF});
         s.compression = 1;
         return make_bmp(s);
       },
       "RLE"},
      {"JPEG inside", [] { return with32(base24(), 30, 4); }, "compression"},
  };
  for (const Malformed& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> bytes = c.make();
    const auto result = decode_bitmap(bytes);
    EXPECT_EQ(result.bitmap, nullptr);
    EXPECT_NE(result.error.find(c.reason), std::string::npos) << "message: " << result.error;
  }
}

// Every prefix of a file, and every file with one header byte changed, either
// decodes or is rejected with a reason; run under a sanitizer this also shows
// that nothing is read outside the bytes given.
TEST(BmpDecoder, SurvivesEveryTruncationAndHeaderCorruption) {
  BmpPicture s = pal8(5, 3, {0x102030, 0x405060, 0x708090});
  s.colors_used = 3;
  const std::vector<std::uint8_t> whole = make_bmp(s);
  for (std::size_t n = 0; n < whole.size(); ++n) {
    std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    const auto r = decode_bitmap(cut);
    EXPECT_TRUE(r.bitmap || !r.error.empty()) << n;
  }
  for (std::size_t at = 0; at < 54 + 12; ++at)
    for (std::uint8_t v : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
      std::vector<std::uint8_t> bad = whole;
      bad[at] = v;
      const auto r = decode_bitmap(bad);
      ASSERT_TRUE(r.bitmap || !r.error.empty()) << at;
      if (r.bitmap) {
        ASSERT_EQ(r.bitmap->pixels.size(), static_cast<std::size_t>(r.bitmap->stride) * r.bitmap->height);
        for (std::int32_t y = 0; y < r.bitmap->height; ++y)
          for (std::int32_t x = 0; x < r.bitmap->width; ++x) (void)bitmap_pixel(*r.bitmap, x, y);
      }
    }
}

TEST(BmpDecoder, TwentyFourBitRowsKeepTheFileOrderAndPadding) {
  for (std::int32_t width : {1, 2, 3, 4, 5, 7}) {
    for (std::int32_t height : {3, -3}) {
      SCOPED_TRACE(testing::Message() << width << " x " << height);
      const BmpPicture s = rgb24(width, height);
      const auto r = decode_bitmap(make_bmp(s));
      ASSERT_NE(r.bitmap, nullptr) << r.error;
      const auto& b = *r.bitmap;
      EXPECT_EQ(b.width, width);
      EXPECT_EQ(b.height, 3);
      EXPECT_EQ(b.top_down, height < 0);
      EXPECT_EQ(b.bits_per_pixel, 24);
      EXPECT_EQ(b.stride, static_cast<std::int32_t>(stride_of(width, 24)));
      EXPECT_EQ(b.stride % 4, 0);
      EXPECT_EQ(b.pixels, s.pixels);  // byte for byte, padding included
      // File row 0 is the bottom of a bottom-up picture and the top of a top-down one.
      const std::int32_t top_file_row = height < 0 ? 0 : 2;
      const RGBQUAD q = bitmap_pixel(b, width - 1, 0);
      EXPECT_EQ(q.rgbBlue, static_cast<std::uint8_t>(width - 1 + 16 * top_file_row));
      EXPECT_EQ(q.rgbGreen, 0x80 + width - 1);
      EXPECT_EQ(q.rgbRed, 0xC0 + top_file_row);
    }
  }
}

TEST(BmpDecoder, ReadsEveryInfoHeaderSizeAndTheCoreHeader) {
  for (std::uint32_t header : {40u, 52u, 56u, 108u, 124u}) {
    SCOPED_TRACE(header);
    BmpPicture s = rgb24(3, 2);
    s.header_size = header;
    const auto r = decode_bitmap(make_bmp(s));
    ASSERT_NE(r.bitmap, nullptr) << r.error;
    EXPECT_EQ(r.bitmap->pixels, s.pixels);
  }
  // Core header: 16-bit unsigned sizes and a colour table of 3-byte entries.
  BmpPicture core = pal8(3, 2, {0x112233, 0x445566});
  core.header_size = 12;
  core.pixels = {1, 0, 1, 0, 0, 1, 0, 0};
  const auto r = decode_bitmap(make_bmp(core));
  ASSERT_NE(r.bitmap, nullptr) << r.error;
  EXPECT_EQ(r.bitmap->colors.size(), 256u);
  EXPECT_EQ(rgb(bitmap_pixel(*r.bitmap, 0, 0)), 0x112233u);  // top row = second file row
  EXPECT_EQ(rgb(bitmap_pixel(*r.bitmap, 1, 0)), 0x445566u);
  EXPECT_EQ(rgb(bitmap_pixel(*r.bitmap, 0, 1)), 0x445566u);
  // A core 24-bit picture.
  BmpPicture core24 = rgb24(5, 2);
  core24.header_size = 12;
  const auto r24 = decode_bitmap(make_bmp(core24));
  ASSERT_NE(r24.bitmap, nullptr) << r24.error;
  EXPECT_EQ(r24.bitmap->pixels, core24.pixels);
}

namespace {

// A picture and what its decoding must hold; the empty or zero fields are not
// compared for that picture.
struct DecodedPicture {
  const char* name;
  BmpPicture picture;
  std::vector<std::uint32_t> top_row;  // 0xRRGGBB from the left, as many pixels as listed
  std::vector<std::uint8_t> stored = {};  // the DIB section's bytes
  std::size_t colours = 0;  // entries of the decoded colour table
  std::vector<std::uint32_t> masks = {};  // red, green and blue masks as decoded
};

void expect_decodes(const DecodedPicture& c) {
  SCOPED_TRACE(c.name);
  const auto r = decode_bitmap(make_bmp(c.picture));
  ASSERT_NE(r.bitmap, nullptr) << r.error;
  for (std::size_t x = 0; x < c.top_row.size(); ++x)
    EXPECT_EQ(rgb(bitmap_pixel(*r.bitmap, static_cast<std::int32_t>(x), 0)), c.top_row[x]) << "pixel " << x;
  if (!c.stored.empty()) {
    EXPECT_EQ(r.bitmap->pixels, c.stored);
  }
  if (c.colours) {
    EXPECT_EQ(r.bitmap->colors.size(), c.colours);
  }
  for (std::size_t i = 0; i < c.masks.size(); ++i) EXPECT_EQ(r.bitmap->masks[i], c.masks[i]) << "mask " << i;
}

BmpPicture with_pixels(BmpPicture picture, std::uint16_t bits, std::vector<std::uint8_t> pixels) {
  picture.bits = bits;
  picture.pixels = std::move(pixels);
  return picture;
}

// A picture of one column and the given height in the given depth and pixels.
BmpPicture column(std::int32_t height, std::uint16_t bits, std::vector<std::uint8_t> pixels) {
  BmpPicture picture;
  picture.width = 1;
  picture.height = height;
  return with_pixels(picture, bits, std::move(pixels));
}

// The same picture stored with BI_BITFIELDS masks in a header of the given size.
BmpPicture with_masks(BmpPicture picture, std::uint32_t header_size, std::array<std::uint32_t, 4> masks) {
  picture.header_size = header_size;
  picture.compression = 3;
  for (std::size_t i = 0; i < masks.size(); ++i) picture.masks[i] = masks[i];
  return picture;
}

}  // namespace

TEST(BmpDecoder, PalettePicturesResolveThroughTheirTableAndUnknownIndicesAreBlack) {
  BmpPicture one_bit = pal8(10, 1, {0x000000, 0xFFFFFF});
  one_bit.colors_used = 0;  // 0 means the full 2 entries
  const DecodedPicture cases[] = {
      // Two colours in the table, an index far beyond them; the DIB section keeps indices.
      {"8 bits",
       with_pixels(pal8(3, 1, {0xFF0000, 0x00FF00}), 8, {0, 1, 200, 0}),
       {0xFF0000, 0x00FF00, 0x000000},
       {0, 1, 200, 0},
       256},
      // High nibble first; index 15 lies beyond the three colours.
      {"4 bits", with_pixels(pal8(3, 1, {0x000001, 0x000002, 0x000003}), 4, {0x21, 0xF0, 0, 0}), {3, 2, 0}, {}, 16},
      // High bit first.
      {"1 bit",
       with_pixels(one_bit, 1, {0b10100000, 0b01000000, 0, 0}),
       {0xFFFFFF, 0, 0xFFFFFF, 0, 0, 0, 0, 0, 0, 0xFFFFFF}},
  };
  for (const DecodedPicture& c : cases) expect_decodes(c);
}

TEST(BmpDecoder, SixteenAndThirtyTwoBitPixelsFollowTheirMasks) {
  BmpPicture two_pixels;
  two_pixels.width = 2;
  two_pixels.height = 1;
  const std::vector<std::uint8_t> bgrx = {0x10, 0x20, 0x30, 0x00, 0x11, 0x22, 0x33, 0x7F};
  const DecodedPicture cases[] = {
      // Pure red, pure blue.
      {"16-bit BI_RGB is 5-5-5", with_pixels(two_pixels, 16, {0x00, 0x7C, 0x1F, 0x00}), {0xFF0000, 0x0000FF}},
      // Pure green; then (0x10, 0x20, 0x10) in 5-6-5.
      {"16-bit 5-6-5 through BI_BITFIELDS after a 40-byte header",
       with_masks(with_pixels(two_pixels, 16, {0xE0, 0x07, 0x10, 0x84}), 40, {0xF800, 0x07E0, 0x001F, 0}),
       {0x00FF00},
       {},
       0,
       {0xF800, 0x07E0, 0x001F}},
      {"32-bit BI_RGB keeps its bytes, the fourth one included", column(2, 32, bgrx), {}, bgrx},
      {"32-bit with the usual masks in a 56-byte header: bytes as stored",
       with_masks(column(2, 32, bgrx), 56, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
       {},
       bgrx},
      // Stored a=0x40 b=0x30 g=0x20 r=0x10.
      {"32-bit stored red, green, blue, alpha from the top byte down: repacked",
       with_masks(column(2, 32, {0x40, 0x30, 0x20, 0x10, 0, 0, 0, 0}), 108, {0xFF000000, 0xFF0000, 0xFF00, 0xFF}),
       {},
       {0x30, 0x20, 0x10, 0x40, 0, 0, 0, 0}},
  };
  for (const DecodedPicture& c : cases) expect_decodes(c);
}

TEST(BmpDecoder, IgnoresADisagreeingImageSizeAndAMissingLastRowPadding) {
  for (std::uint32_t size_image : {0u, 5u, 0xFFFFFFF0u}) {
    BmpPicture s = rgb24(3, 2);
    s.size_image = size_image;
    const auto r = decode_bitmap(make_bmp(s));
    ASSERT_NE(r.bitmap, nullptr) << size_image << ": " << r.error;
    EXPECT_EQ(r.bitmap->pixels, s.pixels);
  }
  auto bytes = make_bmp(rgb24(3, 2));
  bytes.resize(bytes.size() - 3);  // 9 pixel bytes of the last row, no padding
  const auto r = decode_bitmap(bytes);
  ASSERT_NE(r.bitmap, nullptr) << r.error;
  EXPECT_EQ(r.bitmap->pixels.size(), 24u);
}

class LoadImageTest : public ::testing::Test {
 protected:
  std::string dir = temp_dir("loadimage");
};

TEST_F(LoadImageTest, LoadsAFileAsADibSectionThatGetObjectDescribes) {
  const BmpPicture s = rgb24(5, 3);
  const std::string path = dir + "/five.bmp";
  write_file(path, make_bmp(s));
  const platform::HANDLE h = platform::LoadImageA(
      platform::GetModuleHandleA(nullptr), path.c_str(), platform::IMAGE_BITMAP, 0, 0,
      platform::LR_CREATEDIBSECTION | platform::LR_LOADFROMFILE | platform::LR_LOADTRANSPARENT);
  ASSERT_NE(h, 0u) << platform::LastImageLoadError();
  EXPECT_EQ(platform::LastImageLoadError(), "");
  platform::BITMAP bm{};
  EXPECT_EQ(platform::GetObjectA(h, 0, nullptr), platform::BITMAP_RECORD_SIZE);
  EXPECT_EQ(platform::GetObjectA(h, platform::BITMAP_RECORD_SIZE - 1, &bm), 0);
  ASSERT_EQ(platform::GetObjectA(h, platform::BITMAP_RECORD_SIZE, &bm), platform::BITMAP_RECORD_SIZE);
  EXPECT_EQ(bm.bmType, 0);
  EXPECT_EQ(bm.bmWidth, 5);
  EXPECT_EQ(bm.bmHeight, 3);
  EXPECT_EQ(bm.bmWidthBytes, 16);
  EXPECT_EQ(bm.bmPlanes, 1);
  EXPECT_EQ(bm.bmBitsPixel, 24);
  ASSERT_NE(bm.bmBits, nullptr);
  EXPECT_EQ(std::memcmp(bm.bmBits, s.pixels.data(), s.pixels.size()), 0);
  EXPECT_EQ(platform::DeleteObject(h), platform::TRUE);
  EXPECT_EQ(platform::GetObjectA(h, platform::BITMAP_RECORD_SIZE, &bm), 0);

  // A top-down picture reports a positive height too.
  write_file(path, make_bmp(rgb24(2, -4)));
  const platform::HANDLE td = platform::LoadImageA(0, path.c_str(), platform::IMAGE_BITMAP, 0, 0,
                                                   platform::LR_CREATEDIBSECTION | platform::LR_LOADFROMFILE);
  ASSERT_NE(td, 0u);
  ASSERT_EQ(platform::GetObjectA(td, platform::BITMAP_RECORD_SIZE, &bm), platform::BITMAP_RECORD_SIZE);
  EXPECT_EQ(bm.bmHeight, 4);
  platform::DeleteObject(td);
}

TEST_F(LoadImageTest, FailuresGiveNoHandleAndSayWhy) {
  const platform::UINT flags = platform::LR_CREATEDIBSECTION | platform::LR_LOADFROMFILE;
  EXPECT_EQ(platform::LoadImageA(0, (dir + "/missing.bmp").c_str(), platform::IMAGE_BITMAP, 0, 0, flags), 0u);
  EXPECT_NE(platform::LastImageLoadError().find("no such file"), std::string::npos);
  EXPECT_EQ(platform::LoadImageA(0, dir.c_str(), platform::IMAGE_BITMAP, 0, 0, flags), 0u);
  EXPECT_NE(platform::LastImageLoadError().find("not a regular file"), std::string::npos);
  const std::string path = dir + "/short.bmp";
  auto bytes = make_bmp(rgb24(4, 4));
  bytes.resize(60);
  write_file(path, bytes);
  EXPECT_EQ(platform::LoadImageA(0, path.c_str(), platform::IMAGE_BITMAP, 0, 0, flags), 0u);
  EXPECT_NE(platform::LastImageLoadError().find("cut short"), std::string::npos);
  EXPECT_EQ(platform::LoadImageA(0, path.c_str(), 1 /* IMAGE_ICON */, 0, 0, flags), 0u);
  EXPECT_EQ(platform::GetObjectA(0, platform::BITMAP_RECORD_SIZE, nullptr), 0);
}
