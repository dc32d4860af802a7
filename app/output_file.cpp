// Output paths checked, output files written whole or not at all (see
// output_file.hpp).
#include "app/output_file.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace app {

namespace fs = std::filesystem;

namespace {

std::string in_quotes(const std::string& text) { return "'" + text + "'"; }

std::string folder_of(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// What a path that exists but is not the kind WANTED is, in plain words.
std::string not_kind(const std::string& path, fs::file_type type, const char* wanted = "a regular file") {
  switch (type) {
    case fs::file_type::directory:
      return in_quotes(path) + " is a folder";
    case fs::file_type::regular:
      return in_quotes(path) + " is a file, not " + wanted;
    case fs::file_type::character:
    case fs::file_type::block:
      return in_quotes(path) + " is a device, not " + wanted;
    case fs::file_type::fifo:
      return in_quotes(path) + " is a FIFO (a named pipe), not " + wanted;
    case fs::file_type::socket:
      return in_quotes(path) + " is a socket, not " + wanted;
    default:
      return in_quotes(path) + " is not " + wanted;
  }
}

// A link that points at nothing: said as such, not as whatever error the
// call that met it gave.
std::string dangling(const std::string& what, const std::string& path) {
  std::error_code ec;
  const fs::path to = fs::read_symlink(path, ec);
  return what + in_quotes(path) + " is a symbolic link to " + in_quotes(ec ? std::string("?") : to.string()) +
         ", which does not exist";
}

// Whether PATH may be written; TARGET is then the file to replace (PATH, or
// the regular file a link at PATH points to). "" or the reason.
std::string check(const std::string& path, std::string& target) {
  if (path.empty() || path.back() == '/') return in_quotes(path) + " names no file";
  target = path;
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(path, ec);
  if (link.type() == fs::file_type::not_found) return {};
  if (ec) return in_quotes(path) + ": " + ec.message();
  if (link.type() != fs::file_type::symlink)
    return link.type() == fs::file_type::regular ? std::string() : not_kind(path, link.type());
  const fs::file_status to = fs::status(path, ec);
  if (to.type() == fs::file_type::not_found) return dangling("", path);
  if (ec) return in_quotes(path) + ": " + ec.message();
  if (to.type() != fs::file_type::regular) return not_kind(path, to.type());
  target = fs::canonical(path, ec).string();
  if (ec) return in_quotes(path) + ": " + ec.message();
  return {};
}

// The temporary files that exist now, by name, for remove_temporary_files,
// which may run in a signal handler: a fixed table of slots, each taken,
// filled and let go with atomics alone. A few files are pending at a time (a
// set's three or four, a record's one); one that finds no free slot, or whose
// name is too long for one, is only removed the usual way.
struct NotedName {
  std::atomic<int> state{0};  // 0 free, 1 being filled, 2 holds a name
  char name[PATH_MAX]{};
};
constexpr std::size_t NOTED_NAMES = 32;
constinit NotedName noted[NOTED_NAMES]{};

int note_temporary(const std::string& name) {
  if (name.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < NOTED_NAMES; ++i) {
    int free = 0;
    if (!noted[i].state.compare_exchange_strong(free, 1, std::memory_order_acquire)) continue;
    std::memcpy(noted[i].name, name.c_str(), name.size() + 1);
    noted[i].state.store(2, std::memory_order_release);
    return static_cast<int>(i);
  }
  return -1;
}

void forget_temporary(int slot) {
  if (slot >= 0) noted[static_cast<std::size_t>(slot)].state.store(0, std::memory_order_release);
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
    error = "cannot write in the folder " + in_quotes(folder) + ": it takes no new files";
  else
    error = "cannot write in the folder " + in_quotes(folder) + ": " + std::strerror(e);
  return {};
}

}  // namespace

void remove_temporary_files() noexcept {
  for (NotedName& n : noted)
    if (n.state.load(std::memory_order_acquire) == 2) unlink(n.name);
}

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

namespace {

// DIR made a folder if missing; the folders made are added to MADE,
// outermost first. "" or the reason.
std::string make_folder(const std::string& DIR, std::vector<std::string>& made) {
  if (DIR.empty()) return "no folder named";
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(DIR, ec);
  const fs::file_status status = fs::status(DIR, ec);
  if (status.type() == fs::file_type::directory) return {};
  if (link.type() == fs::file_type::symlink && status.type() == fs::file_type::not_found)
    return dangling("the folder ", DIR);
  if (status.type() == fs::file_type::not_found) {
    std::vector<std::string> missing;
    for (fs::path p = fs::path(DIR).lexically_normal(); !p.empty() && p != p.root_path(); p = p.parent_path()) {
      if (p.filename().empty()) continue;  // the "" after a final slash
      std::error_code there;
      if (fs::symlink_status(p, there).type() != fs::file_type::not_found) break;
      missing.insert(missing.begin(), p.string());
    }
    for (const std::string& folder : missing) {
      if (fs::create_directory(folder, ec) || !ec) {
        made.push_back(folder);
        continue;
      }
      // A folder that is there yet says "no such file" (as /proc's do) takes no folders.
      const std::string parent = folder_of(folder);
      std::error_code there;
      if (ec == std::errc::no_such_file_or_directory && fs::is_directory(parent, there))
        return "cannot make the folder " + in_quotes(DIR) + ": " + in_quotes(parent) + " takes no new files or folders";
      return "cannot make the folder " + in_quotes(DIR) + ": " + ec.message();
    }
    return {};
  }
  if (ec) return "cannot use the folder " + in_quotes(DIR) + ": " + ec.message();
  return not_kind(DIR, status.type(), "a folder");
}

}  // namespace

std::string MAKEOUTPUTFOLDER(const std::string& DIR) {
  std::vector<std::string> made;
  return make_folder(DIR, made);
}

std::string OUTPUTSET::MAKEFOLDER(const std::string& DIR) { return make_folder(DIR, made_); }

// Where a file's bytes go: its descriptor, and the system's reason for the
// first write that failed (libpng and stdio only know that one did).
struct OUTPUTSET::Sink {
  int fd = -1;
  int error = 0;

  // The stream's write: every byte, or the reason why not.
  static ssize_t write_all(void* cookie, const char* bytes, size_t size) {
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

  // The stream's seek, so that a file written bit by bit can complete a
  // header at its start once the rest is known.
  static int seek_to(void* cookie, off64_t* offset, int whence) {
    Sink& sink = *static_cast<Sink*>(cookie);
    const off64_t at = lseek64(sink.fd, *offset, whence);
    if (at < 0) return -1;
    *offset = at;
    return 0;
  }
};

OUTPUTSET::OUTPUTSET() = default;

OUTPUTSET::~OUTPUTSET() {
  for (Pending& p : pending_) {
    if (p.file) std::fclose(p.file);
    if (p.sink && p.sink->fd >= 0) close(p.sink->fd);
    unlink(p.temporary.c_str());
    forget_temporary(p.noted);
  }
  if (!committed_)
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) rmdir(folder->c_str());
}

std::FILE* OUTPUTSET::BEGIN(const std::string& PATH, std::string& ERROR) {
  std::string target;
  if (ERROR = check(PATH, target); !ERROR.empty()) return nullptr;
  auto sink = std::make_unique<Sink>();
  const std::string temporary = make_temporary(target, sink->fd, ERROR);
  if (temporary.empty()) return nullptr;
  Pending& p = pending_.emplace_back(Pending{temporary, target, PATH, std::move(sink), nullptr, -1});
  p.noted = note_temporary(temporary);
  p.file = fopencookie(p.sink.get(), "w", cookie_io_functions_t{nullptr, Sink::write_all, Sink::seek_to, nullptr});
  if (!p.file) ERROR = "cannot write " + in_quotes(PATH) + ": " + std::strerror(errno);
  return p.file;
}

std::string OUTPUTSET::end(std::FILE* FILE, const std::string& SAID) {
  const auto p = std::find_if(pending_.begin(), pending_.end(), [FILE](const Pending& q) { return q.file == FILE; });
  if (!FILE || p == pending_.end()) return "no file of this set";
  p->file = nullptr;
  std::fclose(FILE);  // flushes into the sink, which keeps the reason of a failure
  Sink& sink = *p->sink;
  const auto failed = [&](int e) {
    close(sink.fd);
    sink.fd = -1;
    return "cannot write " + in_quotes(p->path) + ": " + (e ? std::strerror(e) : SAID);
  };
  if (sink.error || !SAID.empty()) return failed(sink.error);
  // The file is readable like any other the user makes.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(sink.fd, 0666 & ~mask);
  // A full disk may show only here, when the data goes to it.
  if (fsync(sink.fd) != 0) return failed(errno);
  const int closed = close(sink.fd);
  sink.fd = -1;
  if (closed != 0) return "cannot write " + in_quotes(p->path) + ": " + std::strerror(errno);
  return {};
}

std::string OUTPUTSET::FINISH(std::FILE* FILE) { return end(FILE, {}); }

std::string OUTPUTSET::ADD(const std::string& PATH, const OUTPUTWRITER& WRITE) {
  std::string error;
  std::FILE* file = BEGIN(PATH, error);
  if (!file) return error;
  // An exception from the writer leaves the file to the destructor.
  return end(file, WRITE(file));
}

std::string OUTPUTSET::COMMIT() {
  while (!pending_.empty()) {
    const Pending& p = pending_.front();
    if (std::rename(p.temporary.c_str(), p.target.c_str()) != 0)
      return "cannot write " + in_quotes(p.path) + ": " + std::strerror(errno);
    forget_temporary(p.noted);
    pending_.erase(pending_.begin());
    committed_ = true;
  }
  committed_ = true;
  return {};
}

}  // namespace app
