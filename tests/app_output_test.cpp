// SPDX-License-Identifier: MIT
// The program's outputs at paths a user names: one table of paths run against
// --screenshot and --export-clouds (what is written, what is refused and
// why, what is left untouched), sets of files that are written whole or not
// at all with the system's reason for a failure (also when a file cannot
// take its place, and with hidden names where there are no unnamed files),
// runs killed part-way that leave nothing behind, and the runs that a
// signal, a closed or full stdout or too little memory cut short.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/output/output_file.hpp"
#include "app/output/png_file.hpp"
#include "app/run/run_figures.hpp"
#include "support/run_program.hpp"

namespace {

using namespace std::chrono_literals;
using testsupport::TempDir;
namespace fs = std::filesystem;

// The file types a case leaves in its folder, so that what it set up is seen
// to be untouched: "name f" a regular file, "name l>to" a link, "name p" a FIFO.
std::vector<std::string> listing(const TempDir& dir) {
  std::vector<std::string> out;
  for (const std::string& name : dir.entries()) {
    const fs::path p = dir / name;
    const fs::file_status s = fs::symlink_status(p);
    std::string kind = fs::is_symlink(s)        ? "l>" + fs::read_symlink(p).string()
                       : fs::is_regular_file(s) ? "f"
                       : fs::is_directory(s)    ? "d"
                       : fs::is_fifo(s)         ? "p"
                                                : "?";
    out.push_back(name + " " + kind);
  }
  return out;
}

bool is_png(const std::string& path) { return testsupport::read_png(path, 3).has_value(); }

// One output path, made in a fresh folder, given to --screenshot (as the
// file) and to --export-clouds (as the folder); each either writes (0) or is
// refused with exit 1 and its reason, touching nothing.
struct PathCase {
  const char* what;
  std::function<std::string(const TempDir&)> make;  // sets the folder up; the path to give
  int shot_code, export_code;
  std::vector<std::string> says;  // in the message of a refusal
};

const std::string LONGEST(251, 'n');  // + ".png": 255 characters, the most a name may have

const std::vector<PathCase>& path_cases() {
  static const std::vector<PathCase> table = {
      {"an absent name of 255 characters", [](const TempDir& d) { return d / (LONGEST + ".png"); }, 0, 0, {}},
      {"a folder",
       [](const TempDir& d) {
         fs::create_directory(d / "shot.png");
         return d / "shot.png";
       },
       1,
       0,
       {"shot.png", "is a folder"}},
      {"a FIFO",
       [](const TempDir& d) {
         mkfifo((d / "pipe.png").c_str(), 0644);
         return d / "pipe.png";
       },
       1,
       1,
       {"pipe.png", "FIFO"}},
      {"a link to a FIFO",
       [](const TempDir& d) {
         mkfifo((d / "pipe").c_str(), 0644);
         fs::create_symlink("pipe", d / "link.png");
         return d / "link.png";
       },
       1,
       1,
       {"link.png", "FIFO"}},
      {"a link to nothing",
       [](const TempDir& d) {
         fs::create_symlink("nowhere", d / "gone.png");
         return d / "gone.png";
       },
       1,
       1,
       {"gone.png", "symbolic link to 'nowhere', which does not exist"}},
      {"below a link loop",
       [](const TempDir& d) {
         fs::create_symlink("loop", d / "loop");
         return d / "loop/x.png";
       },
       1,
       1,
       {"Too many levels of symbolic links"}},
      {"below a name too long",
       [](const TempDir& d) { return d / (std::string(300, 'x') + "/x.png"); },
       1,
       1,
       {"File name too long"}},
      {"in a folder that takes no files",
       [](const TempDir&) { return std::string("/proc/self/x.png"); },
       1,
       1,
       {"/proc/self", "takes no new files"}},
  };
  return table;
}

TEST(OutputPaths, EachPathIsWrittenOrRefusedForScreenshotAndExport) {
  for (const bool exporting : {false, true}) {
    for (const PathCase& c : path_cases()) {
      SCOPED_TRACE(std::string(exporting ? "--export-clouds, " : "--screenshot, ") + c.what);
      TempDir dir;
      const std::string path = c.make(dir);
      const std::vector<std::string> before = listing(dir);
      const testsupport::Finished r =
          exporting ? testsupport::run_clouds({"--export-clouds", path, "--seed", "1", "--cloud-size", "8"},
                                              testsupport::no_display())
                    : testsupport::run_clouds({"--headless", "--frames", "1", "--screenshot", path},
                                              testsupport::no_display());
      const int code = exporting ? c.export_code : c.shot_code;
      EXPECT_EQ(r.code, code) << r.err;
      if (code == 0) {
        EXPECT_TRUE(is_png(exporting ? path + "/cloud-2.png" : path)) << r.err;
        continue;
      }
      EXPECT_NE(r.err.find("clouds: "), std::string::npos) << r.err;
      for (const std::string& text : c.says) EXPECT_NE(r.err.find(text), std::string::npos) << r.err;
      // Refused before any window: no screenshot, no export, nothing changed.
      EXPECT_EQ(listing(dir), before);
    }
  }
}

// A link to a regular file: the file it points to is replaced, the link stays.
TEST(OutputPaths, ALinkToAFileWritesTheFileAndKeepsTheLink) {
  TempDir dir;
  fs::create_directory(dir / "real");
  std::ofstream(dir / "real/old.png") << "old";
  fs::create_symlink("real/old.png", dir / "shot.png");
  fs::create_symlink("real", dir / "skies");
  const auto shot = testsupport::run_clouds({"--headless", "--frames", "1", "--screenshot", dir / "shot.png"},
                                            testsupport::no_display());
  EXPECT_EQ(shot.code, 0) << shot.err;
  const auto exported = testsupport::run_clouds(
      {"--export-clouds", dir / "skies", "--seed", "3", "--cloud-size", "8"}, testsupport::no_display());
  EXPECT_EQ(exported.code, 0) << exported.err;
  EXPECT_EQ(listing(dir), (std::vector<std::string>{"real d", "shot.png l>real/old.png", "skies l>real"}));
  EXPECT_TRUE(is_png(dir / "real/old.png"));
  EXPECT_TRUE(is_png(dir / "real/cloud-0.png"));
}

// A device node in a test's own folder stands for /dev/null: never replaced.
TEST(OutputPaths, ADeviceIsNeverReplaced) {
  TempDir dir;
  if (mknod((dir / "null.png").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0)
    GTEST_SKIP() << "no device nodes may be made here: " << std::strerror(errno);
  const auto r = testsupport::run_clouds({"--headless", "--frames", "1", "--screenshot", dir / "null.png"},
                                         testsupport::no_display());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("is a device, not a regular file"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_character_file(dir / "null.png"));
}

// Pixels that hardly compress, so that a picture's file is about their size.
std::vector<std::uint8_t> noise(int side) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 3);
  std::uint32_t x = 12345;
  for (std::uint8_t& p : pixels) p = static_cast<std::uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  return pixels;
}

app::OutputWriter png_of(const std::vector<std::uint8_t>& pixels, int side) {
  return [&pixels, side](std::FILE* file) {
    app::PngPicture p;
    p.width = p.height = side;
    p.channels = 3;
    p.pixels = pixels;
    return app::write_png(file, p);
  };
}

// A set whose file fails part-way (its writer says why, the disk refuses the
// bytes, the writer runs out of memory) leaves the old files as they were and
// no temporary file; the disk's refusal is said in the system's words.
TEST(OutputSet, AFailedFileLeavesTheOldSetWholeAndSaysWhy) {
  const auto pixels = noise(64);
  struct Failure {
    const char* what;
    std::function<std::string(std::FILE*)> write;
    const char* says;
  };
  const std::vector<Failure> failures = {
      {"the writer says why", [](std::FILE*) { return std::string("the picture is wrong"); },
       "the picture is wrong"},
      {"the disk takes no more",
       [&](std::FILE* file) {
         // The process's file size limit stands for a full disk.
         rlimit old{}, small{1000, 1000};
         getrlimit(RLIMIT_FSIZE, &old);
         small.rlim_max = old.rlim_max;
         setrlimit(RLIMIT_FSIZE, &small);
         const std::string said = png_of(pixels, 64)(file);
         std::fflush(file);
         setrlimit(RLIMIT_FSIZE, &old);
         return said;
       },
       std::strerror(EFBIG)},
      {"no memory", [](std::FILE*) -> std::string { throw std::bad_alloc(); }, "std::bad_alloc"},
  };
  const auto old_signal = signal(SIGXFSZ, SIG_IGN);
  for (const Failure& f : failures) {
    SCOPED_TRACE(f.what);
    TempDir dir;
    std::ofstream(dir / "a.png") << "old a";
    std::ofstream(dir / "b.png") << "old b";
    std::string said;
    try {
      app::OutputSet set;
      ASSERT_EQ(set.add(dir / "a.png", png_of(pixels, 64)), "");
      said = set.add(dir / "b.png", f.write);
    } catch (const std::bad_alloc& e) {
      said = e.what();
    }
    EXPECT_NE(said.find(f.says), std::string::npos) << said;
    EXPECT_EQ(said.find("Write Error"), std::string::npos) << said;
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(testsupport::file_bytes(dir / "a.png"), (std::vector<std::uint8_t>{'o', 'l', 'd', ' ', 'a'}));
  }
  signal(SIGXFSZ, old_signal);

  // A whole set lands under its own names only, and folders made for a set
  // that is not committed go again.
  TempDir dir;
  {
    app::OutputSet set;
    ASSERT_EQ(set.make_folder(dir / "new/deeper"), "");
    ASSERT_EQ(set.add(dir / "new/deeper/a.png", png_of(pixels, 64)), "");
  }
  EXPECT_TRUE(dir.entries().empty());
  app::OutputSet set;
  ASSERT_EQ(set.make_folder(dir / "new"), "");
  ASSERT_EQ(set.add(dir / "new/a.png", png_of(pixels, 64)), "");
  // A file written bit by bit, as a record of a run is.
  std::string error;
  std::FILE* log = set.begin(dir / "new/b.txt", error);
  ASSERT_TRUE(log) << error;
  for (int line = 0; line < 3; ++line) std::fprintf(log, "line %d\n", line);
  ASSERT_EQ(set.finish(log), "");
  EXPECT_FALSE(fs::exists(dir / "new/a.png") || fs::exists(dir / "new/b.txt"));
  ASSERT_EQ(set.commit(), "");
  EXPECT_TRUE(is_png(dir / "new/a.png"));
  std::ifstream text(dir / "new/b.txt");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}), "line 0\nline 1\nline 2\n");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "new"), fs::directory_iterator()), 2);
}

// The two ways a set writes its files: unnamed ones swapped in place, and,
// as on a file system without those calls (forced here), hidden names with
// the old file kept under a second name. Sets the way for this process
// while it lives.
struct TemporaryKind {
  const char* what;
  bool named;
};
const TemporaryKind TEMPORARY_KINDS[] = {{"unnamed temporary files", false},
                                         {"hidden temporary names, no swap", true}};

// Whether the file system of FOLDER has unnamed files (ext4, xfs, btrfs and
// tmpfs have; the program falls back to hidden names elsewhere).
bool has_unnamed_files(const std::string& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

class KindInForce {
 public:
  explicit KindInForce(const TemporaryKind& kind) {
    if (kind.named) setenv("CLOUDS_TEST_PLAIN_FILES", "1", 1);
  }
  ~KindInForce() { unsetenv("CLOUDS_TEST_PLAIN_FILES"); }
};

std::string text_of(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

app::OutputWriter text_writer(const std::string& text) {
  return [text](std::FILE* file) {
    std::fputs(text.c_str(), file);
    return std::string();
  };
}

// Until the set is committed nothing shows under a file's own name, and an
// unnamed file shows under no name at all; committed, the files are there
// and nothing else; dropped, the old files are as they were.
TEST(OutputSet, EitherKindOfTemporaryFileLandsWholeAndLeavesNothingElse) {
  for (const TemporaryKind& kind : TEMPORARY_KINDS) {
    SCOPED_TRACE(kind.what);
    const KindInForce in_force(kind);
    for (const bool commit : {true, false}) {
      SCOPED_TRACE(commit ? "committed" : "dropped");
      TempDir dir;
      // Where there are none, the program writes hidden names: the other kind.
      if (!kind.named && !has_unnamed_files(dir.path())) continue;
      std::ofstream(dir / "b.txt") << "old b";
      {
        app::OutputSet set;
        ASSERT_EQ(set.add(dir / "a.txt", text_writer("new a")), "");
        ASSERT_EQ(set.add(dir / "b.txt", text_writer("new b")), "");
        const std::vector<std::string> pending = dir.entries();
        // b.txt and, with hidden names, one for each new file.
        EXPECT_EQ(pending.size(), kind.named ? 3u : 1u);
        for (const std::string& name : pending)
          EXPECT_TRUE(name == "b.txt" || (kind.named && name.rfind(".clouds-", 0) == 0)) << name;
        if (commit) {
          ASSERT_EQ(set.commit(), "");
        }
      }
      EXPECT_EQ(dir.entries(),
                commit ? (std::vector<std::string>{"a.txt", "b.txt"}) : std::vector<std::string>{"b.txt"});
      EXPECT_EQ(text_of(dir / "b.txt"), commit ? "new b" : "old b");
      if (commit) {
        EXPECT_EQ(text_of(dir / "a.txt"), "new a");
      }
    }
  }
}

// The ways the third file of a set can fail to take its place once the
// first two have: the files placed go back (the old ones as they were, new
// names gone), whichever kind of temporary file the set wrote.
TEST(OutputSet, ASetIsPutBackWhenAFileCannotTakeItsPlace) {
  struct Block {
    const char* what;
    // Sets the folder's third file up so that placing it fails once written;
    // false if that cannot be done here (the case is then left out).
    std::function<bool(const TempDir&)> block;
    std::function<void(const TempDir&)> unblock;
  };
  const std::vector<Block> blocks = {
      {"an immutable file",
       [](const TempDir& d) {
         return std::system(("chattr +i '" + d / "sub/c.txt" + "' 2>/dev/null").c_str()) == 0;
       },
       [](const TempDir& d) { std::system(("chattr -i '" + d / "sub/c.txt" + "'").c_str()); }},
      {"a folder that took its name",
       [](const TempDir& d) {
         fs::remove(d / "sub/c.txt");
         fs::create_directories(d / "sub/c.txt/inside");
         return true;
       },
       [](const TempDir&) {}},
      {"a folder that takes no more files",
       [](const TempDir& d) {
         fs::permissions(d / "sub", fs::perms::owner_read | fs::perms::owner_exec);
         // The owner of every file (root) is let through all the same.
         return access((d / "sub").c_str(), W_OK) != 0;
       },
       [](const TempDir& d) { fs::permissions(d / "sub", fs::perms::owner_all); }},
  };
  for (const TemporaryKind& kind : TEMPORARY_KINDS) {
    const KindInForce in_force(kind);
    for (const Block& b : blocks) {
      SCOPED_TRACE(std::string(kind.what) + ", " + b.what);
      TempDir dir;
      fs::create_directory(dir / "sub");
      std::ofstream(dir / "a.txt") << "old a";
      std::ofstream(dir / "sub/c.txt") << "old c";
      std::string said;
      bool blocked = false;
      {
        app::OutputSet set;
        ASSERT_EQ(set.add(dir / "a.txt", text_writer("new a")), "");
        ASSERT_EQ(set.add(dir / "b.txt", text_writer("new b")), "");
        ASSERT_EQ(set.add(dir / "sub/c.txt", text_writer("new c")), "");
        blocked = b.block(dir);
        if (blocked) said = set.commit();
        b.unblock(dir);
      }
      if (!blocked) continue;
      EXPECT_NE(said.find("sub/c.txt"), std::string::npos) << said;
      EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.txt", "sub"}));
      EXPECT_EQ(text_of(dir / "a.txt"), "old a");
      for (const auto& entry : fs::directory_iterator(dir / "sub")) EXPECT_EQ(entry.path().filename(), "c.txt");
    }
  }
}

// A set that must not replace anything: a file that came under one of its
// names after it was written stays as it is, and none of the set is placed.
TEST(OutputSet, ANewSetNeverReplacesAFileThatCameMeanwhile) {
  for (const TemporaryKind& kind : TEMPORARY_KINDS) {
    SCOPED_TRACE(kind.what);
    const KindInForce in_force(kind);
    TempDir dir;
    app::OutputSet set;
    ASSERT_EQ(set.add(dir / "a.txt", text_writer("ours a")), "");
    ASSERT_EQ(set.add(dir / "b.txt", text_writer("ours b")), "");
    std::ofstream(dir / "b.txt") << "theirs";
    bool taken = false;
    const std::string said = set.commit_new(taken);
    EXPECT_TRUE(taken);
    EXPECT_NE(said.find("b.txt"), std::string::npos) << said;
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"b.txt"});
    EXPECT_EQ(text_of(dir / "b.txt"), "theirs");
    // Written anew under free names, the set goes in.
    ASSERT_EQ(set.add(dir / "a.txt", text_writer("ours a")), "");
    ASSERT_EQ(set.add(dir / "c.txt", text_writer("ours c")), "");
    EXPECT_EQ(set.commit_new(taken), "");
    EXPECT_FALSE(taken);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(text_of(dir / "c.txt"), "ours c");
  }
}

// Whether process PID has written into a file it holds open in FOLDER (an
// unnamed one shows there as "FOLDER/#inode (deleted)"); the empty files
// that try whether a folder takes files do not count.
bool writes_in(pid_t pid, const std::string& folder) {
  std::error_code ec;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const fs::path to = fs::read_symlink(fd.path(), ec);
    struct stat file {};
    if (!ec && to.string().rfind(folder + "/", 0) == 0 && stat(fd.path().c_str(), &file) == 0 && file.st_size > 0)
      return true;
  }
  return false;
}

// A run killed (SIGKILL: nothing of it runs any more) while it writes a file
// leaves no temporary file behind: a record of either kind, an export.
TEST(OutputSet, AKilledRunLeavesNoTemporaryFile) {
  struct Run {
    const char* what;
    std::vector<std::string> args;  // the output is "{out}"
  };
  const std::vector<Run> runs = {
      {"a WebP record", {"--headless", "--size", "160x120", "--record", "{out}/r.webp"}},
      {"a folder record", {"--headless", "--size", "160x120", "--record", "{out}/"}},
      {"an export", {"--export-clouds", "{out}", "--seed", "4", "--cloud-size", "4096"}},
  };
  for (const Run& run : runs) {
    SCOPED_TRACE(run.what);
    TempDir dir;
    if (!has_unnamed_files(dir.path())) GTEST_SKIP() << "no unnamed files in " << dir.path();
    fs::create_directory(dir / "out");
    std::vector<std::string> args;
    for (std::string a : run.args) {
      if (const auto at = a.find("{out}"); at != std::string::npos) a.replace(at, 5, dir / "out");
      args.push_back(a);
    }
    testsupport::Program program(args, testsupport::no_display());
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    bool seen = false;
    while (!(seen = writes_in(program.pid(), dir / "out")) && std::chrono::steady_clock::now() < deadline &&
           kill(program.pid(), 0) == 0)
      std::this_thread::sleep_for(1ms);  // a poll of the condition, not a wait for time
    ASSERT_TRUE(seen) << program.err();
    kill(program.pid(), SIGKILL);
    EXPECT_EQ(program.wait_exit(120s), 128 + SIGKILL);
    for (const auto& entry : fs::directory_iterator(dir / "out"))
      EXPECT_NE(entry.path().filename().string().rfind(".clouds-", 0), 0u) << entry.path();
  }
}

std::vector<std::string> export_args(const TempDir& dir, const char* seed, const char* size = "64") {
  return {"--export-clouds", dir.path(), "--seed", seed, "--cloud-size", size};
}

// An export that fails on the disk leaves the set before it whole (no mix
// of two seeds) and says the system's reason.
TEST(Export, AFullDiskLeavesTheOldSetAndSaysTheReason) {
  TempDir dir;
  ASSERT_EQ(testsupport::run_clouds(export_args(dir, "1")).code, 0);
  const auto before = testsupport::file_bytes(dir / "cloud-0.png");
  testsupport::ChildSetup small_files;
  small_files.limits = {{RLIMIT_FSIZE, 4000}};  // far less than a 256 x 256 cloud takes
  small_files.ignored = {SIGXFSZ};
  const auto r = testsupport::run_clouds(export_args(dir, "2", "256"), {}, small_files);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find(std::strerror(EFBIG)), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("Write Error"), std::string::npos) << r.err;
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"cloud-0.png", "cloud-1.png", "cloud-2.png"}));
  EXPECT_EQ(testsupport::file_bytes(dir / "cloud-0.png"), before);
}

// An export whose last file cannot be replaced (immutable: chattr, which
// needs root) leaves the three old files as they were, not two new ones.
TEST(Export, AFileThatCannotBeReplacedLeavesTheOldSetWhole) {
  TempDir dir;
  ASSERT_EQ(testsupport::run_clouds(export_args(dir, "1")).code, 0);
  std::vector<std::vector<std::uint8_t>> before;
  for (const char* name : {"cloud-0.png", "cloud-1.png", "cloud-2.png"})
    before.push_back(testsupport::file_bytes(dir / name));
  const std::string last = dir / "cloud-2.png";
  if (std::system(("chattr +i '" + last + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "no immutable files here (chattr needs root and a file system that has them)";
  const auto r = testsupport::run_clouds(export_args(dir, "2"));
  std::system(("chattr -i '" + last + "'").c_str());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cloud-2.png"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(std::strerror(EPERM)), std::string::npos) << r.err;
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"cloud-0.png", "cloud-1.png", "cloud-2.png"}));
  int i = 0;
  for (const char* name : {"cloud-0.png", "cloud-1.png", "cloud-2.png"})
    EXPECT_EQ(testsupport::file_bytes(dir / name), before[i++]) << name;
}

// Clouds larger than the memory the process may have: a message, exit 1,
// no folder and no file.
TEST(Export, TooLittleMemoryEndsWithAMessageAndNothingLeft) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves terabytes of shadow memory at start, which an
  // address-space limit refuses before the program's own code runs.
  GTEST_SKIP() << "an address-space limit leaves AddressSanitizer no room for its shadow memory";
#endif
  TempDir dir;
  testsupport::ChildSetup little_memory;
  little_memory.limits = {{RLIMIT_AS, 200ull << 20}};
  const auto r = testsupport::run_clouds({"--export-clouds", dir / "big", "--cloud-size", "8192"},
                                         testsupport::no_display(), little_memory);
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find("clouds: not enough memory for clouds of 8192 x 8192"), std::string::npos) << r.err;
  EXPECT_TRUE(dir.entries().empty());
}

// Too little memory for the start-up sky ends the run with the reason and
// exit code 1; an export or a run the system gives no thread for (each new
// thread's stack larger than the room left; the driver told to draw on the
// program's thread) is made on the program's own thread; a record, whose
// writer needs a thread, ends with the system's reason. None aborts.
TEST(Memory, TooLittleMemoryOrNoThreadsEndWithAMessageOrWorkOnOneThread) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit leaves AddressSanitizer no room for its shadow memory";
#endif
  struct Case {
    const char* what;
    std::vector<std::string> args;  // "DIR" stands for the case's folder
    std::vector<std::pair<int, std::uint64_t>> limits;
    bool driver_threads;  // false: the driver draws on the program's thread
    int code;
    std::string says;
    std::vector<std::string> files;  // left in the folder
  };
  const std::vector<Case> cases = {
      // The driver on the program's thread: with its own threads, what is
      // left for the sky depends on when they take their memory, and under a
      // limit that tight the driver itself may fail inside its context.
      {"the start-up sky at 8192 in 1200 MiB",
       {"--headless", "--frames", "1", "--cloud-size", "8192", "--seed", "1", "--screenshot", "DIR/shot.png"},
       {{RLIMIT_AS, 1200ull << 20}},
       false,
       1,
       "clouds: not enough memory for clouds of 8192 x 8192\n",
       {}},
      {"an export with no room for a thread's stack",
       {"--export-clouds", "DIR", "--seed", "1", "--cloud-size", "256"},
       {{RLIMIT_STACK, 1ull << 30}, {RLIMIT_AS, 600ull << 20}},
       true,
       0,
       "",
       {"cloud-0.png", "cloud-1.png", "cloud-2.png"}},
      {"a run with no room for a thread's stack",
       {"--headless", "--frames", "3", "--seed", "1", "--screenshot", "DIR/shot.png"},
       {{RLIMIT_STACK, 1ull << 30}, {RLIMIT_AS, 1500ull << 20}},
       false,
       0,
       "",
       {"shot.png"}},
      {"a record with no room for its writer's thread",
       {"--headless", "--frames", "3", "--seed", "1", "--record", "DIR/run.webp"},
       {{RLIMIT_STACK, 1ull << 30}, {RLIMIT_AS, 1500ull << 20}},
       false,
       1,
       "clouds: the system refused: Resource temporarily unavailable\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::vector<std::string> args = c.args;
    for (std::string& a : args)
      if (a.rfind("DIR", 0) == 0) a = dir.path() + a.substr(3);
    testsupport::ChildSetup setup;
    setup.limits = c.limits;
    testsupport::EnvChanges env = testsupport::no_display();
    if (!c.driver_threads) env["LP_NUM_THREADS"] = "0";
    const auto r = testsupport::run_clouds(args, env, setup);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_EQ(r.err, c.says);
    EXPECT_EQ(dir.entries(), c.files);
  }
}

// A signal during an export ends it at the next band or part: no file,
// not even a temporary one, a message, and the shell's code for the signal.
TEST(Export, ASignalEndsItWithNothingWritten) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    testsupport::Program run({"--export-clouds", dir / "skies", "--cloud-size", "2048", "--verbose"},
                             testsupport::no_display());
    ASSERT_TRUE(run.wait_for_output("seed", 120s)) << run.err();
    kill(run.pid(), sig);
    EXPECT_EQ(run.wait_exit(120s), 128 + sig) << run.err();
    EXPECT_NE(run.err().find("the export was interrupted"), std::string::npos) << run.err();
    EXPECT_TRUE(dir.entries().empty());
  }
}

// The stop signals, SIGHUP too, end a run as Escape does, with the
// screenshot written; so does one that came before the program could take
// it (held back by the caller's mask until then).
TEST(Signals, EachStopSignalEndsTheRunWithTheScreenshot) {
  struct StopSignal {
    int sig;
    bool before_start;
  };
  // SIGINT and SIGTERM once the run is going: app_run_test's Headless cases.
  const StopSignal signals[] = {{SIGHUP, false}, {SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}};
  for (const StopSignal w : signals) {
    SCOPED_TRACE(std::string(strsignal(w.sig)) + (w.before_start ? " before the start" : ""));
    TempDir dir;
    testsupport::ChildSetup setup;
    if (w.before_start) setup.blocked = {w.sig};
    testsupport::Program run({"--headless", "--verbose", "--screenshot", dir / "end.png"},
                             testsupport::no_display(), setup);
    if (!w.before_start) {
      ASSERT_TRUE(run.wait_for_output("first frame shown", 120s)) << run.err();
    }
    kill(run.pid(), w.sig);
    EXPECT_EQ(run.wait_exit(120s), 0) << run.err();
    EXPECT_TRUE(is_png(dir / "end.png")) << run.err();
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"end.png"});
  }
}

// The signal mask named FIELD ("SigIgn", "SigCgt") of process PID.
std::uint64_t signal_mask(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind(field + ":", 0) == 0) return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  return 0;
}

// A SIGHUP the caller ignores (nohup) stays ignored; otherwise it is caught.
TEST(Signals, AnIgnoredHangupStaysIgnored) {
  for (const bool nohup : {true, false}) {
    SCOPED_TRACE(nohup ? "under nohup" : "plain");
    testsupport::ChildSetup setup;
    if (nohup) setup.ignored = {SIGHUP};
    testsupport::Program run({"--headless", "--verbose"}, testsupport::no_display(), setup);
    ASSERT_TRUE(run.wait_for_output("first frame shown", 120s)) << run.err();
    const std::uint64_t bit = 1ull << (SIGHUP - 1);
    EXPECT_EQ((signal_mask(run.pid(), "SigIgn") & bit) != 0, nohup);
    EXPECT_EQ((signal_mask(run.pid(), "SigCgt") & bit) != 0, !nohup);
    kill(run.pid(), SIGTERM);
    EXPECT_EQ(run.wait_exit(120s), 0) << run.err();
  }
}

// The figures of a benchmark line: frames, seconds and fps as printed, and
// half a unit of the last printed decimal of each.
struct BenchmarkFigures {
  double frames = 0, seconds = 0, fps = 0, seconds_rounding = 0, fps_rounding = 0;
};
std::optional<BenchmarkFigures> benchmark_figures(const std::string& line, bool interrupted) {
  std::smatch m;
  const std::regex form(
      "frames ([0-9]+) seconds ([0-9]+\\.([0-9]+)) fps ([0-9]+\\.([0-9]+)) startup_ms [0-9.]+ "
      "peak_rss_mib [0-9.]+" +
      std::string(interrupted ? " interrupted" : "") + "\n");
  if (!std::regex_match(line, m, form)) return std::nullopt;
  return BenchmarkFigures{std::stod(m[1]), std::stod(m[2]), std::stod(m[4]), 0.5 * std::pow(10.0, -m[3].length()),
                          0.5 * std::pow(10.0, -m[5].length())};
}

// The rate printed is the frames over the seconds printed, within what the
// printing of the two rounded away.
void expect_rate_agrees(const BenchmarkFigures& f) {
  const double fastest = f.frames / (f.seconds - f.seconds_rounding) + f.fps_rounding;
  const double slowest = f.frames / (f.seconds + f.seconds_rounding) - f.fps_rounding;
  EXPECT_LE(f.fps, fastest);
  EXPECT_GE(f.fps, slowest);
}

// However short a run, its line gives figures from which its rate can be
// told again to a thousandth.
TEST(Benchmark, TheLineKeepsTheDigitsItsFiguresNeed) {
  struct Case {
    std::int64_t frames;
    double seconds;
    const char* line;
  };
  const Case cases[] = {
      {100, 4.0051, "frames 100 seconds 4.005 fps 24.97 startup_ms 1.5 peak_rss_mib 2.0\n"},
      {4, 0.069156, "frames 4 seconds 0.06916 fps 57.84 startup_ms 1.5 peak_rss_mib 2.0\n"},
      {3, 0.0012, "frames 3 seconds 0.001200 fps 2500.00 startup_ms 1.5 peak_rss_mib 2.0\n"},
      {2, 5.5, "frames 2 seconds 5.500 fps 0.3636 startup_ms 1.5 peak_rss_mib 2.0\n"},
      {0, 0.0, "frames 0 seconds 0.000 fps 0.00 startup_ms 1.5 peak_rss_mib 2.0\n"},
      {12345, 123.4567, "frames 12345 seconds 123.457 fps 99.99 startup_ms 1.5 peak_rss_mib 2.0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string line = app::benchmark_line(c.frames, c.seconds, 1.5, 2.0, false);
    EXPECT_EQ(line, c.line);
    const std::optional<BenchmarkFigures> f = benchmark_figures(line, false);
    ASSERT_TRUE(f);
    if (c.frames > 0) {
      expect_rate_agrees(*f);
      EXPECT_NEAR(f->frames / f->seconds, f->fps, 0.001 * f->fps);
    }
  }
  EXPECT_EQ(app::benchmark_line(4, 0.069156, 1.5, 2.0, true),
            "frames 4 seconds 0.06916 fps 57.84 startup_ms 1.5 peak_rss_mib 2.0 interrupted\n");
}

// A benchmark cut short says how many frames it drew, their rate, and that
// it was interrupted.
TEST(Signals, AnInterruptedBenchmarkCountsTheFramesDrawn) {
  testsupport::Program run({"--benchmark", "1000000", "--verbose"}, testsupport::no_display());
  ASSERT_TRUE(run.wait_for_output("first frame shown", 120s)) << run.err();
  kill(run.pid(), SIGINT);
  ASSERT_EQ(run.wait_exit(120s), 0) << run.err();
  const std::string out = run.out();
  const std::optional<BenchmarkFigures> f = benchmark_figures(out, true);
  ASSERT_TRUE(f) << out;
  EXPECT_GE(f->frames, 1);
  EXPECT_LT(f->frames, 1000000);
  expect_rate_agrees(*f);
}

// Output lost on stdout is an error, said as the standard tools say it; a
// stdout nobody reads any more ends a run cleanly, with its screenshot.
TEST(Stdout, AFullStdoutIsAnError) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--version"}, {"--help"}, {"--benchmark", "2"}}) {
    SCOPED_TRACE(args[0]);
    testsupport::ChildSetup full;
    full.stdout_file = "/dev/full";
    const auto r = testsupport::run_clouds(args, testsupport::no_display(), full);
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("clouds: write error: No space left on device"), std::string::npos) << r.err;
  }
}

TEST(Stdout, AClosedPipeEndsTheRunWithTheScreenshot) {
  TempDir dir;
  testsupport::ChildSetup closed;
  closed.stdout_closed_pipe = true;
  // The first "fps N" line meets the closed pipe.
  const auto r = testsupport::run_clouds({"--headless", "--fps", "--screenshot", dir / "end.png"},
                                         testsupport::no_display(), closed);
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(is_png(dir / "end.png"));
}

// Relative paths are the caller's: a run from another folder writes there.
TEST(OutputPaths, RelativePathsAreTheCallersFolders) {
  TempDir dir;
  testsupport::ChildSetup here;
  here.cwd = dir.path();
  EXPECT_EQ(testsupport::run_clouds({"--headless", "--frames", "1", "--screenshot", "sky.png"},
                                    testsupport::no_display(), here)
                .code,
            0);
  EXPECT_EQ(testsupport::run_clouds({"--export-clouds", "skies", "--seed", "1", "--cloud-size", "8"},
                                    testsupport::no_display(), here)
                .code,
            0);
  EXPECT_TRUE(is_png(dir / "sky.png"));
  EXPECT_TRUE(is_png(dir / "skies/cloud-1.png"));
}

// tools/run.sh starts the program in the caller's folder: run here in a copy
// of the tree whose build and "program" only say where they were started.
TEST(OutputPaths, RunScriptStartsTheProgramInTheCallersFolder) {
  TempDir root, caller;
  fs::create_directories(root / "tools");
  fs::create_directories(root / "build");
  fs::copy_file(std::string(CLOUDS_SOURCE_DIR) + "/tools/run.sh", root / "tools/run.sh");
  const auto script = [](const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
  };
  script(root / "tools/install-deps.sh", "exit 0");
  script(root / "tools/build.sh", "exit 0");
  script(root / "build/clouds", "pwd > \"$1\"");
  // The package check counts as done.
  std::ofstream(root / "build/.packages-checked").put('\n');
  fs::last_write_time(root / "build/.packages-checked", fs::file_time_type::clock::now() + std::chrono::hours(1));
  const std::string command = "cd '" + caller.path() + "' && '" + root.path() + "/tools/run.sh' where";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::ifstream said(caller / "where");
  std::string where;
  std::getline(said, where);
  EXPECT_EQ(fs::path(where), fs::canonical(caller.path()));
}

}  // namespace
