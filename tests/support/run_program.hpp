// SPDX-License-Identifier: MIT
// Running the real clouds binary from a test: its arguments, changes to its
// environment, its stdout and stderr caught in files, and waits for its output
// or its end that poll a condition up to a generous deadline (never a fixed
// sleep). Also reading PNG files back with libpng, and writing a small one
// that carries a recipe of the test's own.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The clouds binary of this build.
std::string clouds_binary();

// A fresh empty folder under /tmp, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  // Names of the entries in the folder, sorted.
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

// Environment changes: a name mapped to a value sets it, to nullopt unsets it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// How the process the program runs in is set up besides its environment.
struct ChildSetup {
  std::string cwd;  // "": the binary's folder (the pictures lie there)
  std::vector<std::pair<int, std::uint64_t>> limits;  // setrlimit(RESOURCE, {VALUE, VALUE})
  std::vector<int> ignored, blocked;  // signals ignored, signals blocked, at the start
  std::string stdout_file;  // "": caught for out(); else opened as stdout
  bool stdout_closed_pipe = false;  // stdout a pipe nobody reads from
};

// A started program. The destructor kills it if it still runs.
class Program {
 public:
  Program(const std::vector<std::string>& args, const EnvChanges& env = {}, const ChildSetup& setup = {});
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t pid() const { return pid_; }
  std::string out() const;
  std::string err() const;
  // Waits until the program's stdout or stderr holds TEXT; false at the
  // deadline or when the program ended without writing it.
  bool wait_for_output(const std::string& text, std::chrono::seconds deadline);
  // Waits for the end; the exit code, or 128 + signal, or -1 at the deadline.
  int wait_exit(std::chrono::seconds deadline);

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  TempDir dir_;
};

struct Finished {
  int code;
  std::string out, err;
};
// Runs the binary to its end (deadline 120 s: the machine may be busy).
Finished run_clouds(const std::vector<std::string>& args, const EnvChanges& env = {}, const ChildSetup& setup = {});

// The environment of a machine with no display at all.
EnvChanges no_display();

struct PngPicture {
  std::uint32_t width = 0, height = 0, channels = 0;
  std::uint32_t file_channels = 0;  // as stored: 3 RGB, 4 RGBA
  std::vector<std::uint8_t> pixels;  // rows from the top
};
// Reads a PNG as 8-bit RGB (channels 3) or RGBA (4); nullopt if unreadable.
std::optional<PngPicture> read_png(const std::string& path, int channels);

std::vector<std::uint8_t> file_bytes(const std::string& path);

// Writes a 2 x 2 PNG picture to PATH whose clouds-recipe text is TEXT; "" or
// why it could not be written.
std::string write_recipe_picture(const std::string& path, const std::string& text);

}  // namespace testsupport
