// SPDX-License-Identifier: MIT
// Finding and opening picture files (see picture_files.hpp). Every candidate is
// looked at with stat before anything is opened, and opened non-blocking, so a
// FIFO can never hold the program in open(); the opened file is checked again
// with fstat, in case the name was replaced in between.
#include "platform/picture_files.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The installed data folder as seen from the installed executable's folder;
// the build sets it from the install layout.
#ifndef CLOUDS_DATA_FROM_BIN
#define CLOUDS_DATA_FROM_BIN "../share/clouds"
#endif

namespace platform {

namespace fs = std::filesystem;

PictureFile::PictureFile(PictureFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      shown_(std::move(other.shown_)),
      size_(other.size_),
      error_(std::move(other.error_)) {}

PictureFile& PictureFile::operator=(PictureFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    shown_ = std::move(other.shown_);
    size_ = other.size_;
    error_ = std::move(other.error_);
  }
  return *this;
}

PictureFile::~PictureFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::size_t PictureFile::read_at(std::uint64_t offset, void* out, std::size_t count) const {
  if (fd_ < 0) return 0;
  auto* bytes = static_cast<char*>(out);
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd_, bytes + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

namespace {

// The running executable's folder, or empty when it cannot be told.
const fs::path& executable_folder() {
  static const fs::path folder = [] {
    std::error_code ec;
    std::string exe = fs::read_symlink("/proc/self/exe", ec).string();
    if (ec || exe.empty()) return fs::path();
    // A binary replaced on disk while it runs (a rebuild) is still found where it was.
    constexpr std::string_view deleted = " (deleted)";
    if (exe.ends_with(deleted)) exe.resize(exe.size() - deleted.size());
    return fs::path(exe).parent_path();
  }();
  return folder;
}

fs::path current_folder() {
  std::error_code ec;
  fs::path here = fs::current_path(ec);
  return ec ? fs::path() : here;
}

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a file";
}

// "a", "a or b", "a, b or c".
std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " or " : ", ";
    text += items[i];
  }
  return text;
}

}  // namespace

int PictureFile::open_at(const std::string& path, const std::string& shown, PictureFile& file) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return errno;
    file.error_ = shown + " cannot be looked at (" + std::strerror(errno) + ")";
    return 0;
  }
  // The first file of that name wins, whatever it is: a user's own entry is
  // never passed over for another folder's picture without a word.
  if (!S_ISREG(info.st_mode)) {
    file.error_ = shown + " is " + kind_of(info.st_mode) + ", not a regular file";
    return 0;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    file.error_ = shown + " cannot be opened for reading (" + std::strerror(errno) + ")";
    return 0;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != info.st_ino ||
      opened.st_dev != info.st_dev) {
    ::close(fd);
    file.error_ = shown + " is not a regular file (it changed while it was opened)";
    return 0;
  }
  // Regular files never block; reads stay plain.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file.fd_ = fd;
  file.path_ = path;
  file.shown_ = shown;
  file.size_ = static_cast<std::uint64_t>(opened.st_size);
  return 0;
}

std::vector<std::string> PictureFolders() {
  std::vector<std::string> folders;
  auto add = [&](const fs::path& folder) {
    if (folder.empty()) return;
    const std::string text = folder.lexically_normal().string();
    for (const std::string& seen : folders)
      if (seen == text) return;
    folders.push_back(text);
  };
  add(current_folder());
  const fs::path& exe_folder = executable_folder();
  add(exe_folder);
  if (!exe_folder.empty()) add(exe_folder / CLOUDS_DATA_FROM_BIN);
  return folders;
}

PictureFile OpenPictureFile(const char* name) {
  PictureFile file;
  if (name == nullptr || *name == '\0') {
    file.error_ = "no file name";
    return file;
  }
  const fs::path given(name);
  const fs::path here = current_folder();

  // The name itself first: absolute, or relative to the current folder as the
  // system would take it (this works even where the current folder's path
  // cannot be told). Then the other folders, for relative names only.
  struct Candidate {
    std::string path;
    std::string shown;  // in messages a file in the current folder gets its full path too
  };
  std::vector<Candidate> candidates{
      {name, given.is_relative() && !here.empty() ? (here / given).lexically_normal().string() : name}};
  std::vector<std::string> folders;
  if (given.is_relative()) {
    folders = PictureFolders();
    for (const std::string& folder : folders) {
      if (!here.empty() && folder == here.lexically_normal().string()) continue;
      const std::string path = (fs::path(folder) / given).lexically_normal().string();
      candidates.push_back({path, path});
    }
  }

  for (const auto& [candidate, shown] : candidates)
    if (PictureFile::open_at(candidate, shown, file) == 0) return file;

  if (given.is_relative()) {
    if (here.empty()) folders.insert(folders.begin(), "the current folder");
    file.error_ = "no such file in " + listed(folders);
  } else {
    file.error_ = "no such file";
  }
  return file;
}

PictureFile OpenRegularFile(const std::string& path) {
  PictureFile file;
  if (path.empty()) {
    file.error_ = "no file name";
    return file;
  }
  const std::string shown = "'" + path + "'";
  if (const int missing = PictureFile::open_at(path, shown, file); missing != 0)
    file.error_ = shown + " cannot be read (" + std::strerror(missing) + ")";
  return file;
}

}  // namespace platform
