// PNG files written whole or not at all (see png_file.hpp).
#include "app/png_file.hpp"

#include <png.h>

#include "app/output_file.hpp"

namespace app {

std::string WRITEPNG(std::FILE* FILE, const PNGPICTURE& PICTURE) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(PICTURE.WIDTH);
  image.height = static_cast<png_uint_32>(PICTURE.HEIGHT);
  image.format = PICTURE.CHANNELS == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  if (PICTURE.FAST) image.flags |= PNG_IMAGE_FLAG_FAST;
  const png_int_32 stride = PICTURE.WIDTH * PICTURE.CHANNELS;
  const bool written = png_image_write_to_stdio(&image, FILE, 0, PICTURE.PIXELS.data(),
                                                PICTURE.BOTTOMUP ? -stride : stride, nullptr) != 0;
  const std::string message =
      written ? std::string() : *image.message ? std::string(image.message) : "libpng could not write it";
  png_image_free(&image);
  return message;
}

std::string WRITEPNG(const std::string& PATH, const PNGPICTURE& PICTURE) {
  OUTPUTSET set;
  if (std::string error = set.ADD(PATH, [&](std::FILE* file) { return WRITEPNG(file, PICTURE); });
      !error.empty())
    return error;
  return set.COMMIT();
}

}  // namespace app
