// SPDX-License-Identifier: MIT
// Running the real binary and reading PNG files back (see run_program.hpp).
#include "support/run_program.hpp"

#include <png.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "app/demo/recipe.hpp"
#include "app/output/png_file.hpp"

namespace testsupport {

namespace {

std::string read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

std::string clouds_binary() { return std::string(CLOUDS_BINARY_DIR) + "/clouds"; }

TempDir::TempDir() {
  std::string pattern = "/tmp/clouds-test-XXXXXX";
  if (!mkdtemp(pattern.data())) std::abort();
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TempDir::entries() const {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(path_)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Program::Program(const std::vector<std::string>& args, const EnvChanges& env, const ChildSetup& setup) {
  const std::string out = setup.stdout_file.empty() ? dir_ / "out" : setup.stdout_file, err = dir_ / "err";
  int pipe_ends[2] = {-1, -1};
  if (setup.stdout_closed_pipe && pipe(pipe_ends) != 0) std::abort();
  // The blocked signals are blocked from the fork on, so that one sent at
  // once waits for the program.
  sigset_t blocked, before;
  sigemptyset(&blocked);
  for (const int sig : setup.blocked) sigaddset(&blocked, sig);
  sigprocmask(SIG_BLOCK, &blocked, &before);
  pid_ = fork();
  if (pid_ != 0) sigprocmask(SIG_SETMASK, &before, nullptr);
  if (pid_ == 0) {
    for (const auto& [resource, value] : setup.limits) {
      const rlimit limit{static_cast<rlim_t>(value), static_cast<rlim_t>(value)};
      if (setrlimit(resource, &limit) != 0) _exit(126);
    }
    for (const int sig : setup.ignored) signal(sig, SIG_IGN);
    for (const auto& [name, value] : env) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
    if (setup.stdout_closed_pipe) {
      dup2(pipe_ends[1], STDOUT_FILENO);
      close(pipe_ends[0]);
      close(pipe_ends[1]);
    }
    // The pictures lie beside the binary.
    if (chdir(setup.cwd.empty() ? CLOUDS_BINARY_DIR : setup.cwd.c_str()) != 0) _exit(126);
    std::vector<std::string> all{clouds_binary()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Nobody reads: the program's first write to stdout meets a closed pipe.
  if (setup.stdout_closed_pipe) {
    close(pipe_ends[0]);
    close(pipe_ends[1]);
  }
}

Program::~Program() {
  if (pid_ > 0 && status_ == -1) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

std::string Program::out() const { return read_all(dir_ / "out"); }
std::string Program::err() const { return read_all(dir_ / "err"); }

bool Program::wait_for_output(const std::string& text, std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (out().find(text) != std::string::npos || err().find(text) != std::string::npos) return true;
    if (status_ != -1) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) status_ = status;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

int Program::wait_exit(std::chrono::seconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (status_ == -1 && std::chrono::steady_clock::now() < end) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_)
      status_ = status;
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (status_ == -1) return -1;
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
}

Finished run_clouds(const std::vector<std::string>& args, const EnvChanges& env, const ChildSetup& setup) {
  Program p(args, env, setup);
  const int code = p.wait_exit(std::chrono::seconds(120));
  return {code, p.out(), p.err()};
}

EnvChanges no_display() {
  return {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}, {"SDL_VIDEODRIVER", std::nullopt}};
}

std::optional<PngPicture> read_png(const std::string& path, int channels) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  PngPicture picture;
  picture.file_channels = PNG_IMAGE_PIXEL_CHANNELS(image.format);
  image.format = channels == 3 ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  picture.width = image.width;
  picture.height = image.height;
  picture.channels = static_cast<std::uint32_t>(channels);
  picture.pixels.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  return picture;
}

std::vector<std::uint8_t> file_bytes(const std::string& path) {
  const std::string s = read_all(path);
  return {s.begin(), s.end()};
}

std::string write_recipe_picture(const std::string& path, const std::string& text) {
  static const std::uint8_t pixels[2 * 2 * 3] = {};
  app::PngPicture picture;
  picture.width = picture.height = 2;
  picture.channels = 3;
  picture.pixels = pixels;
  picture.text_key = app::RECIPE_KEY;
  picture.text = text;
  return app::write_png(path, picture);
}

}  // namespace testsupport
