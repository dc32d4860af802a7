// The files the program writes at paths a user names (screenshots, exported
// clouds, and any later output): the check that a path may be written, made
// before any window opens, and sets of files written whole or not at all:
// each file goes under a short random name into its own folder, and the set
// is renamed into place only when every file of it is complete. Failures say
// the system's reason ("No space left on device"), never throw.
// Builds on POSIX files (mkstemp, fsync, rename) and on std::filesystem in its
// error-code form.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace app {

// "" if PATH may be written as an output file, else the reason in plain
// words. It may be absent (its folder exists and takes new files), a regular
// file (replaced) or a symbolic link to a regular file (the file it points to
// is replaced, the link is kept). A folder, a device, a FIFO, a socket or a
// link to nothing is never touched.
std::string CHECKOUTPUTFILE(const std::string& PATH);

// Makes sure DIR is a folder that can hold output files, making it (and its
// parents) if missing. "" or the reason.
std::string MAKEOUTPUTFOLDER(const std::string& DIR);

// Writes a file's bytes into FILE (a stdio stream). Returns "" or what went
// wrong; a failed write into FILE needs no words of its own, the set reports
// the system's reason for it.
using OUTPUTWRITER = std::function<std::string(std::FILE* FILE)>;

// Files written together. Nothing appears under a file's own name before
// COMMIT; a set destroyed before COMMIT (a failure, an interruption, an
// exception) removes every temporary file it made.
class OUTPUTSET {
 public:
  OUTPUTSET() = default;
  ~OUTPUTSET();
  OUTPUTSET(const OUTPUTSET&) = delete;
  OUTPUTSET& operator=(const OUTPUTSET&) = delete;

  // Writes one file of the set, for PATH (checked as CHECKOUTPUTFILE does),
  // flushed to the disk. "" or the reason, naming PATH.
  std::string ADD(const std::string& PATH, const OUTPUTWRITER& WRITE);

  // Renames every file written into place. "" or the reason.
  std::string COMMIT();

 private:
  struct Pending {
    std::string temporary, target, path;  // target: PATH with a final link resolved
  };
  std::vector<Pending> pending_;
};

}  // namespace app
