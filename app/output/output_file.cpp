// SPDX-License-Identifier: MIT
// Output paths checked, output files written whole or not at all (see
// output_file.hpp).
#include "app/output/output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>
#include <utility>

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
    case fs::file_type::directory: return in_quotes(path) + " is a folder";
    case fs::file_type::regular: return in_quotes(path) + " is a file, not " + wanted;
    case fs::file_type::character:
    case fs::file_type::block: return in_quotes(path) + " is a device, not " + wanted;
    case fs::file_type::fifo: return in_quotes(path) + " is a FIFO (a named pipe), not " + wanted;
    case fs::file_type::socket: return in_quotes(path) + " is a socket, not " + wanted;
    default: return in_quotes(path) + " is not " + wanted;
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

// Whether files are written as on a file system that has none of Linux's
// newer calls (no unnamed files, no swap nor no-replace flag for a rename),
// as on some that a user may write to: a switch for the tests of that way.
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

bool plain_files() { return std::getenv("CLOUDS_TEST_PLAIN_FILES") != nullptr; }

std::string proc_path(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// The unnamed file open as FD given the name NAME; false with errno set.
bool link_to(int fd, const std::string& name) {
  return linkat(AT_FDCWD, proc_path(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A short random name not yet taken in FOLDER, for a file there to be had
// under by TAKE (which fails with EEXIST while the name is taken). "" with
// errno set if none could be had.
std::string hidden_name(const std::string& folder, const std::function<bool(const std::string&)>& take) {
  static const char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Sets are written on more than one thread (a record's frames, a screenshot).
  thread_local std::mt19937 random{std::random_device{}()};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string tail(6, 'X');
    for (char& c : tail) c = LETTERS[random() % (sizeof LETTERS - 1)];
    const std::string name = (fs::path(folder) / (".clouds-" + tail)).string();
    if (take(name)) return name;
    if (errno != EEXIST) return {};
  }
  return {};
}

// A new file in the folder of TARGET for its bytes: unnamed where the file
// system has such files, so that it goes with the process however that ends,
// else under a short random hidden name (whatever the length of TARGET's own
// name). Its name ("" if unnamed) in NAME; false with ERROR set if no file
// could be made.
bool make_temporary(const std::string& target, int& fd, std::string& name, std::string& error) {
  const std::string folder = folder_of(target);
  name.clear();
  if (!plain_files()) {
    fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    // It can be given a name later only through /proc.
    if (fd >= 0 && faccessat(AT_FDCWD, proc_path(fd).c_str(), F_OK, 0) == 0) return true;
    if (fd >= 0) close(fd);
  }
  name = (fs::path(folder) / ".clouds-XXXXXX").string();
  fd = mkstemp(name.data());
  if (fd >= 0) return true;
  const int e = errno;
  std::error_code ec;
  // A folder that is there yet says "no such file" (as /proc's do) takes no files.
  if (e == ENOENT && fs::is_directory(folder, ec))
    error = "cannot write in the folder " + in_quotes(folder) + ": it takes no new files";
  else
    error = "cannot write in the folder " + in_quotes(folder) + ": " + std::strerror(e);
  return false;
}

}  // namespace

void remove_temporary_files() noexcept {
  for (NotedName& n : noted)
    if (n.state.load(std::memory_order_acquire) == 2) unlink(n.name);
}

std::string check_output_file(const std::string& PATH) {
  std::string target;
  if (std::string why = check(PATH, target); !why.empty()) return why;
  int fd = -1;
  std::string probe, error;
  if (!make_temporary(target, fd, probe, error)) return error;
  close(fd);
  if (!probe.empty()) unlink(probe.c_str());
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
        return "cannot make the folder " + in_quotes(DIR) + ": " + in_quotes(parent) +
               " takes no new files or folders";
      return "cannot make the folder " + in_quotes(DIR) + ": " + ec.message();
    }
    return {};
  }
  if (ec) return "cannot use the folder " + in_quotes(DIR) + ": " + ec.message();
  return not_kind(DIR, status.type(), "a folder");
}

}  // namespace

std::string check_output_folder(const std::string& DIR) {
  if (DIR.empty()) return "no folder named";
  std::error_code ec;
  // The nearest folder on the way that is there already takes the rest.
  fs::path there = fs::path(DIR).lexically_normal();
  while (!there.empty() && there != there.root_path() &&
         (there.filename().empty() || fs::symlink_status(there, ec).type() == fs::file_type::not_found))
    there = there.parent_path();
  const bool missing = there != fs::path(DIR).lexically_normal() && there / "" != fs::path(DIR).lexically_normal();
  if (there.empty()) there = ".";
  const std::string at = there.string();
  const fs::file_status link = fs::symlink_status(at, ec);
  const fs::file_status status = fs::status(at, ec);
  const std::string cannot = "cannot make the folder " + in_quotes(DIR) + ": ";
  if (link.type() == fs::file_type::symlink && status.type() == fs::file_type::not_found)
    return cannot + dangling("", at);
  if (ec) return cannot + in_quotes(at) + ": " + ec.message();
  if (status.type() != fs::file_type::directory) return cannot + not_kind(at, status.type(), "a folder");
  if (missing && access(at.c_str(), W_OK | X_OK) != 0) return cannot + in_quotes(at) + ": " + std::strerror(errno);
  return {};
}

std::string make_output_folder(const std::string& DIR, std::vector<std::string>* MADE) {
  std::vector<std::string> made;
  std::string why = make_folder(DIR, made);
  if (MADE) MADE->insert(MADE->end(), made.begin(), made.end());
  return why;
}

std::string OutputSet::make_folder(const std::string& DIR) { return app::make_folder(DIR, made_); }

// Where a file's bytes go: its descriptor, and the system's reason for the
// first write that failed (libpng and stdio only know that one did).
struct OutputSet::Sink {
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

OutputSet::OutputSet() = default;

void OutputSet::drop() {
  for (Pending& p : pending_) {
    if (p.file) std::fclose(p.file);
    if (p.sink && p.sink->fd >= 0) close(p.sink->fd);
    if (!p.temporary.empty()) unlink(p.temporary.c_str());
    forget_temporary(p.noted);
  }
  pending_.clear();
}

OutputSet::~OutputSet() {
  drop();
  if (!committed_)
    for (auto folder = made_.rbegin(); folder != made_.rend(); ++folder) rmdir(folder->c_str());
}

std::FILE* OutputSet::begin(const std::string& PATH, std::string& ERROR) {
  std::string target;
  if (ERROR = check(PATH, target); !ERROR.empty()) return nullptr;
  auto sink = std::make_unique<Sink>();
  std::string temporary;
  if (!make_temporary(target, sink->fd, temporary, ERROR)) return nullptr;
  Pending& p = pending_.emplace_back(Pending{temporary, target, PATH, std::move(sink), nullptr, -1});
  if (!temporary.empty()) p.noted = note_temporary(temporary);
  p.file = fopencookie(p.sink.get(), "w", cookie_io_functions_t{nullptr, Sink::write_all, Sink::seek_to, nullptr});
  if (!p.file) ERROR = "cannot write " + in_quotes(PATH) + ": " + std::strerror(errno);
  return p.file;
}

std::string OutputSet::end(std::FILE* FILE, const std::string& SAID) {
  const auto p =
      std::find_if(pending_.begin(), pending_.end(), [FILE](const Pending& q) { return q.file == FILE; });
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
  // An unnamed file is named through its descriptor, so that stays open.
  if (p->temporary.empty()) return {};
  const int closed = close(sink.fd);
  sink.fd = -1;
  if (closed != 0) return "cannot write " + in_quotes(p->path) + ": " + std::strerror(errno);
  return {};
}

std::string OutputSet::finish(std::FILE* FILE) { return end(FILE, {}); }

std::string OutputSet::add(const std::string& PATH, const OutputWriter& WRITE) {
  std::string error;
  std::FILE* file = begin(PATH, error);
  if (!file) return error;
  // An exception from the writer leaves the file to the destructor.
  return end(file, WRITE(file));
}

namespace {

// What a file system without the call says of renameat2's flags.
bool unsupported(int e) { return e == EINVAL || e == ENOSYS || e == EOPNOTSUPP; }

// renameat2 of FROM to TO with FLAGS; false with errno set.
bool renameat2_here(const std::string& from, const std::string& to, unsigned flags) {
  if (plain_files()) {
    errno = EINVAL;
    return false;
  }
  return renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0;
}

}  // namespace

// One file of the set put in place, and how to undo that until the whole set
// is in place: OLD is the hidden name the file it replaced has meanwhile ("" if
// there was none); EXCHANGED says whether the two were swapped in one step.
struct OutputSet::Placed {
  std::string target, old;
  bool exchanged = false;
};

std::string OutputSet::place(Pending& p, bool replace, bool& taken, std::vector<Placed>& placed) {
  const std::string cannot = "cannot write " + in_quotes(p.path) + ": ";
  const std::string folder = folder_of(p.target);
  if (p.temporary.empty()) {
    if (link_to(p.sink->fd, p.target)) {
      placed.push_back({p.target, {}, false});
      return {};
    }
    if (errno != EEXIST) return cannot + std::strerror(errno);
    if (!replace) {
      taken = true;
      return cannot + "a file of that name is there already";
    }
    // A file is there: the new one takes a name beside it, then its place.
    p.temporary = hidden_name(folder, [&](const std::string& name) { return link_to(p.sink->fd, name); });
    if (p.temporary.empty()) return cannot + std::strerror(errno);
    p.noted = note_temporary(p.temporary);
  } else if (!replace) {
    // Never over a file that came meanwhile: where the call is missing, a
    // second link fails on a name that is taken as well.
    bool moved = renameat2_here(p.temporary, p.target, RENAME_NOREPLACE);
    if (!moved && unsupported(errno) && link(p.temporary.c_str(), p.target.c_str()) == 0) {
      unlink(p.temporary.c_str());
      moved = true;
    }
    if (!moved) {
      taken = errno == EEXIST;
      return cannot + (taken ? "a file of that name is there already" : std::strerror(errno));
    }
    p.temporary.clear();
    forget_temporary(std::exchange(p.noted, -1));
    placed.push_back({p.target, {}, false});
    return {};
  }
  struct stat old {};
  if (lstat(p.target.c_str(), &old) != 0) {
    if (errno != ENOENT) return cannot + std::strerror(errno);
    if (std::rename(p.temporary.c_str(), p.target.c_str()) != 0) return cannot + std::strerror(errno);
    p.temporary.clear();
    forget_temporary(std::exchange(p.noted, -1));
    placed.push_back({p.target, {}, false});
    return {};
  }
  // Only a regular file is kept aside to be put back (a folder that came
  // meanwhile would be swapped into a hidden name).
  if (!S_ISREG(old.st_mode)) return cannot + not_kind(p.target, fs::symlink_status(p.target).type());
  if (renameat2_here(p.temporary, p.target, RENAME_EXCHANGE)) {
    // The old file now has the temporary name.
    placed.push_back({p.target, p.temporary, true});
    p.temporary.clear();
    forget_temporary(std::exchange(p.noted, -1));
    return {};
  }
  if (!unsupported(errno)) return cannot + std::strerror(errno);
  // No swap in one step on this file system: the old file gets a second name
  // first, or where there are no hard links, moves to it.
  bool moved_away = false;
  const std::string aside = hidden_name(folder, [&](const std::string& name) {
    if (link(p.target.c_str(), name.c_str()) == 0) return true;
    if (errno == EEXIST) return false;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    close(fd);
    if (std::rename(p.target.c_str(), name.c_str()) == 0) return moved_away = true;
    const int e = errno;
    unlink(name.c_str());
    errno = e;
    return false;
  });
  if (aside.empty()) return cannot + "the old file cannot be kept to be put back: " + std::strerror(errno);
  if (std::rename(p.temporary.c_str(), p.target.c_str()) != 0) {
    const int e = errno;
    if (moved_away)
      std::rename(aside.c_str(), p.target.c_str());
    else
      unlink(aside.c_str());
    return cannot + std::strerror(e);
  }
  p.temporary.clear();
  forget_temporary(std::exchange(p.noted, -1));
  placed.push_back({p.target, aside, false});
  return {};
}

std::string OutputSet::commit(bool replace, bool& taken) {
  taken = false;
  std::vector<Placed> placed;
  std::string error;
  for (Pending& p : pending_)
    if (error = place(p, replace, taken, placed); !error.empty()) break;
  if (!error.empty()) {
    // Every file placed goes again, each old one back where it was.
    for (auto q = placed.rbegin(); q != placed.rend(); ++q) {
      if (q->old.empty()) {
        unlink(q->target.c_str());
      } else if (q->exchanged) {
        if (renameat2(AT_FDCWD, q->old.c_str(), AT_FDCWD, q->target.c_str(), RENAME_EXCHANGE) == 0)
          unlink(q->old.c_str());
      } else {
        std::rename(q->old.c_str(), q->target.c_str());
      }
    }
    drop();
    return error;
  }
  for (const Placed& q : placed)
    if (!q.old.empty()) unlink(q.old.c_str());
  drop();
  committed_ = true;
  return {};
}

std::string OutputSet::commit() {
  bool taken = false;
  return commit(true, taken);
}

std::string OutputSet::commit_new(bool& TAKEN) { return commit(false, TAKEN); }

}  // namespace app
