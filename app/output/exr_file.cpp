// SPDX-License-Identifier: MIT
// OpenEXR files made in memory (see exr_file.hpp).
#include "app/output/exr_file.hpp"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>
#include <ImfStringAttribute.h>

#include <exception>
#include <new>

namespace app {

namespace {

// The library writes the file through this, seeking back at the end to
// write the table of where each block of rows begins.
class MemoryStream : public Imf::OStream {
 public:
  explicit MemoryStream(std::string& out) : Imf::OStream("memory"), out_(out) {}
  void write(const char c[], int n) override {
    if (at_ + static_cast<std::size_t>(n) > out_.size()) out_.resize(at_ + static_cast<std::size_t>(n));
    out_.replace(at_, static_cast<std::size_t>(n), c, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
  }
  std::uint64_t tellp() override { return at_; }
  void seekp(std::uint64_t pos) override { at_ = static_cast<std::size_t>(pos); }

 private:
  std::string& out_;
  std::size_t at_ = 0;
};

}  // namespace

std::string exr_encode(const ExrPicture& PICTURE, std::string& OUT) {
  OUT.clear();
  if (PICTURE.width <= 0 || PICTURE.height <= 0 ||
      PICTURE.values.size() != static_cast<std::size_t>(PICTURE.width) * static_cast<std::size_t>(PICTURE.height))
    return "the picture's values do not fill it";
  try {
    Imf::Header header(PICTURE.width, PICTURE.height);
    header.compression() = Imf::ZIP_COMPRESSION;
    header.channels().insert("Y", Imf::Channel(Imf::FLOAT));
    if (!PICTURE.text_key.empty()) header.insert(PICTURE.text_key, Imf::StringAttribute(PICTURE.text));
    MemoryStream stream(OUT);
    // On the calling thread: an export makes its files side by side already.
    Imf::OutputFile file(stream, header, 0);
    Imf::FrameBuffer frame;
    // The library only reads the values it is pointed at.
    char* base = reinterpret_cast<char*>(const_cast<float*>(PICTURE.values.data()));
    frame.insert(
        "Y", Imf::Slice(Imf::FLOAT, base, sizeof(float), sizeof(float) * static_cast<std::size_t>(PICTURE.width)));
    file.setFrameBuffer(frame);
    file.writePixels(PICTURE.height);
  } catch (const std::bad_alloc&) {
    OUT.clear();
    throw;
  } catch (const std::exception& e) {
    OUT.clear();
    return e.what();
  }
  return {};
}

}  // namespace app
