// PNG files written whole or not at all (see png_file.hpp).
#include "app/png_file.hpp"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace app {

namespace {

std::string folder_of(const std::string& path) {
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

}  // namespace

std::string MAKETEMPORARY(const std::string& path, int& fd, std::string& error) {
  std::filesystem::path p(path);
  std::string hidden = ".";
  hidden += p.filename().string();
  hidden += ".XXXXXX";
  std::string name = (p.parent_path() / hidden).string();
  fd = mkstemp(name.data());
  if (fd < 0) {
    error = "cannot write in the folder '" + folder_of(path) + "': " + std::strerror(errno);
    return {};
  }
  return name;
}

std::string PUBLISHTEMPORARY(const std::string& TEMPORARY, const std::string& PATH) {
  // The file is readable like any other the user makes.
  const mode_t mask = umask(0);
  umask(mask);
  chmod(TEMPORARY.c_str(), 0666 & ~mask);
  if (std::rename(TEMPORARY.c_str(), PATH.c_str()) != 0) {
    const int e = errno;
    unlink(TEMPORARY.c_str());
    return "cannot write '" + PATH + "': " + std::strerror(e);
  }
  return {};
}

std::string CANWRITEFILE(const std::string& PATH) {
  if (PATH.empty() || PATH.back() == '/') return "'" + PATH + "' names no file";
  std::error_code ec;
  if (std::filesystem::is_directory(PATH, ec)) return "'" + PATH + "' is a folder";
  int fd = -1;
  std::string error;
  const std::string probe = MAKETEMPORARY(PATH, fd, error);
  if (probe.empty()) return error;
  close(fd);
  unlink(probe.c_str());
  return {};
}

std::string WRITEPNG(const std::string& PATH, const PNGPICTURE& PICTURE) {
  int fd = -1;
  std::string error;
  const std::string temporary = MAKETEMPORARY(PATH, fd, error);
  if (temporary.empty()) return error;

  std::FILE* file = fdopen(fd, "wb");
  if (!file) {
    close(fd);
    unlink(temporary.c_str());
    return "cannot write '" + PATH + "': " + std::strerror(errno);
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(PICTURE.WIDTH);
  image.height = static_cast<png_uint_32>(PICTURE.HEIGHT);
  image.format = PICTURE.CHANNELS == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  if (PICTURE.FAST) image.flags |= PNG_IMAGE_FLAG_FAST;
  const png_int_32 stride = PICTURE.WIDTH * PICTURE.CHANNELS;
  const bool written = png_image_write_to_stdio(&image, file, 0, PICTURE.PIXELS.data(),
                                                PICTURE.BOTTOMUP ? -stride : stride, nullptr) != 0;
  const std::string png_message = image.message;
  png_image_free(&image);
  // A full disk shows up at the flush or the close, not at the write.
  const bool flushed = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  const int saved_errno = errno;
  const bool closed = std::fclose(file) == 0;
  if (!written || !flushed || !closed) {
    unlink(temporary.c_str());
    if (!written) return "cannot write '" + PATH + "': " + png_message;
    return "cannot write '" + PATH + "': " + std::strerror(flushed ? errno : saved_errno);
  }
  return PUBLISHTEMPORARY(temporary, PATH);
}

}  // namespace app
