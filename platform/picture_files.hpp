// SPDX-License-Identifier: MIT
// Finding and opening picture files. A relative picture name is looked up in
// the current folder first (so a user's own pictures there win), then beside
// the running executable, then in the installed data folder found relative to
// the executable (<prefix>/share/clouds for <prefix>/bin), so the program finds
// its pictures wherever it is started from and wherever its tree is moved.
// Only regular files are ever opened: a FIFO, a directory, a device or a socket
// under a picture's name is reported as unreadable instead of blocking or
// reading for ever. A file named by the user (a recipe's picture) is opened
// the same way, by its name alone. Builds on POSIX open/fstat and /proc/self/exe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// An open regular file found for a picture name, or why there is none.
class PictureFile {
 public:
  PictureFile() = default;
  PictureFile(PictureFile&& other) noexcept;
  PictureFile& operator=(PictureFile&& other) noexcept;
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;
  ~PictureFile();

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  // Where the file was found: the name itself when it is absolute or lies in
  // the current folder, otherwise the absolute path in the folder it came from.
  const std::string& path() const { return path_; }
  // The same as an absolute path wherever it can be told, for messages.
  const std::string& shown() const { return shown_; }
  std::uint64_t size() const { return size_; }
  // Why nothing is open, naming the places looked in or the path found.
  const std::string& error() const { return error_; }

  // Reads up to `count` bytes from the start of the file into `out`; gives the
  // number read (fewer only at the end of the file or on a read error).
  std::size_t read_head(void* out, std::size_t count) const { return read_at(0, out, count); }
  // The same from byte `offset` on.
  std::size_t read_at(std::uint64_t offset, void* out, std::size_t count) const;

 private:
  friend PictureFile OpenPictureFile(const char* name);
  friend PictureFile OpenRegularFile(const std::string& path);
  // Opens `path` into `file` when it is a regular file, or sets file's error
  // (naming it `shown`), and gives 0; gives the system's error number, with
  // `file` untouched, when there is nothing of that name.
  static int open_at(const std::string& path, const std::string& shown, PictureFile& file);
  int fd_ = -1;
  std::string path_;
  std::string shown_;
  std::uint64_t size_ = 0;
  std::string error_;
};

// The folders a relative picture name is looked up in, in order, as absolute
// paths without repeats (a folder that cannot be told, such as a current folder
// that was removed, is left out).
std::vector<std::string> PictureFolders();

// Finds `name` (see above) and opens it read-only when it is a regular file.
PictureFile OpenPictureFile(const char* name);

// Opens `path` itself, with no lookup, read-only when it is a regular file;
// error() names it in quotes and says why not ("'x.png' is a FIFO, not a
// regular file", "'x.png' cannot be read (No such file or directory)").
PictureFile OpenRegularFile(const std::string& path);

}  // namespace platform
