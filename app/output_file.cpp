// Output paths checked, output files written whole or not at all (see
// output_file.hpp).
#include "app/output_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace app {

namespace fs = std::filesystem;

namespace {

std::string quoted(const std::string& text) { return "'" + text + "'"; }

std::string folder_of(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// What a path that exists but is no regular file is, in plain words.
std::string not_regular(const std::string& path, fs::file_type type) {
  switch (type) {
    case fs::file_type::directory:
      return quoted(path) + " is a folder";
    case fs::file_type::character:
    case fs::file_type::block:
      return quoted(path) + " is a device, not a regular file";
    case fs::file_type::fifo:
      return quoted(path) + " is a FIFO (a named pipe), not a regular file";
    case fs::file_type::socket:
      return quoted(path) + " is a socket, not a regular file";
    default:
      return quoted(path) + " is not a regular file";
  }
}

// A link that points at nothing: said as such, not as whatever error the
// call that met it gave.
std::string dangling(const std::string& what, const std::string& path) {
  std::error_code ec;
  const fs::path to = fs::read_symlink(path, ec);
  return what + quoted(path) + " is a symbolic link to " + quoted(ec ? std::string("?") : to.string()) +
         ", which does not exist";
}

// Whether PATH may be written; TARGET is then the file to replace (PATH, or
// the regular file a link at PATH points to). "" or the reason.
std::string check(const std::string& path, std::string& target) {
  if (path.empty() || path.back() == '/') return quoted(path) + " names no file";
  target = path;
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(path, ec);
  if (link.type() == fs::file_type::not_found) return {};
  if (ec) return quoted(path) + ": " + ec.message();
  if (link.type() != fs::file_type::symlink)
    return link.type() == fs::file_type::regular ? std::string() : not_regular(path, link.type());
  const fs::file_status to = fs::status(path, ec);
  if (to.type() == fs::file_type::not_found) return dangling("", path);
  if (ec) return quoted(path) + ": " + ec.message();
  if (to.type() != fs::file_type::regular) return not_regular(path, to.type());
  target = fs::canonical(path, ec).string();
  if (ec) return quoted(path) + ": " + ec.message();
  return {};
}

// A new file with a short random name in the folder of TARGET, whatever the
// length of TARGET's own name; its name, or "" with ERROR set.
std::string make_temporary(const std::string& target, int& fd, std::string& error) {
  std::string name = (fs::path(folder_of(target)) / ".clouds-XXXXXX").string();
  fd = mkstemp(name.data());
  if (fd >= 0) return name;
  const int e = errno;
  const std::string folder = folder_of(target);
  std::error_code ec;
  // A folder that is there yet says "no such file" (as /proc's do) takes no files.
  if (e == ENOENT && fs::is_directory(folder, ec))
    error = "cannot write in the folder " + quoted(folder) + ": it takes no new files";
  else
    error = "cannot write in the folder " + quoted(folder) + ": " + std::strerror(e);
  return {};
}

// Where a file's bytes go: its descriptor, and the system's reason for the
// first write that failed (libpng and stdio only know that one did).
struct Sink {
  int fd = -1;
  int error = 0;
};

extern "C" ssize_t sink_write(void* cookie, const char* bytes, size_t size) {
  Sink& sink = *static_cast<Sink*>(cookie);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = write(sink.fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (sink.error == 0) sink.error = n < 0 ? errno : ENOSPC;
      return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

std::string CHECKOUTPUTFILE(const std::string& PATH) {
  std::string target;
  if (std::string why = check(PATH, target); !why.empty()) return why;
  int fd = -1;
  std::string error;
  const std::string probe = make_temporary(target, fd, error);
  if (probe.empty()) return error;
  close(fd);
  unlink(probe.c_str());
  return {};
}

std::string MAKEOUTPUTFOLDER(const std::string& DIR) {
  if (DIR.empty()) return "no folder named";
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(DIR, ec);
  const fs::file_status status = fs::status(DIR, ec);
  if (status.type() == fs::file_type::directory) return {};
  if (link.type() == fs::file_type::symlink && status.type() == fs::file_type::not_found)
    return dangling("the folder ", DIR);
  if (status.type() == fs::file_type::not_found) {
    fs::create_directories(DIR, ec);
    if (ec) return "cannot make the folder " + quoted(DIR) + ": " + ec.message();
    return {};
  }
  if (ec) return "cannot use the folder " + quoted(DIR) + ": " + ec.message();
  return quoted(DIR) + " is not a folder";
}

OUTPUTSET::~OUTPUTSET() {
  for (const Pending& p : pending_) unlink(p.temporary.c_str());
}

std::string OUTPUTSET::ADD(const std::string& PATH, const OUTPUTWRITER& WRITE) {
  std::string target;
  if (std::string why = check(PATH, target); !why.empty()) return why;
  Sink sink;
  std::string error;
  const std::string temporary = make_temporary(target, sink.fd, error);
  if (temporary.empty()) return error;
  pending_.push_back({temporary, target, PATH});
  const auto failed = [&](int e, const std::string& said = {}) {
    close(sink.fd);
    return "cannot write " + quoted(PATH) + ": " + (e ? std::strerror(e) : said);
  };

  std::FILE* file = fopencookie(&sink, "w", cookie_io_functions_t{nullptr, sink_write, nullptr, nullptr});
  if (!file) return failed(errno);
  std::string said;
  try {
    said = WRITE(file);
  } catch (...) {
    std::fclose(file);
    close(sink.fd);
    throw;
  }
  std::fclose(file);  // flushes into the sink, which keeps the reason of a failure
  if (sink.error || !said.empty()) return failed(sink.error, said);
  // The file is readable like any other the user makes.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(sink.fd, 0666 & ~mask);
  // A full disk may show only here, when the data goes to it.
  if (fsync(sink.fd) != 0) return failed(errno);
  if (close(sink.fd) != 0) {
    const int e = errno;
    sink.fd = -1;
    return "cannot write " + quoted(PATH) + ": " + std::strerror(e);
  }
  return {};
}

std::string OUTPUTSET::COMMIT() {
  while (!pending_.empty()) {
    const Pending& p = pending_.front();
    if (std::rename(p.temporary.c_str(), p.target.c_str()) != 0)
      return "cannot write " + quoted(p.path) + ": " + std::strerror(errno);
    pending_.erase(pending_.begin());
  }
  return {};
}

}  // namespace app
