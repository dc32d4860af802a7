// SPDX-License-Identifier: MIT
// Finding and opening pictures, on real files, folders, FIFOs, sockets and
// devices: the folders a relative name is looked up in and their order, what
// a name found nowhere says, and that nothing but a regular file is opened by
// any of the picture loads (the lookup itself, LoadImageA, GETBMPDEPTH,
// LOADBMPFROMFILE, BITMAPTOREGION) — each of them within a deadline, since a
// FIFO opened for reading would block for ever.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bmp_writer.hpp"
#include "deadline.hpp"
#include "framework/texture/bmp_texture.hpp"
#include "framework/window/bitmap_region.hpp"
#include "platform/bitmap_file.hpp"
#include "platform/picture_files.hpp"
#include "platform/win32.hpp"

namespace fs = std::filesystem;
using namespace bmptest;

namespace {

constexpr auto DEADLINE = std::chrono::seconds(60);

fs::path exe_folder() { return fs::read_symlink("/proc/self/exe").parent_path(); }
fs::path data_folder() { return (exe_folder() / "../share/clouds").lexically_normal(); }

void write_text(const fs::path& path, const std::string& text) {
  write_file(path.string(), std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string head_of(const platform::PictureFile& file) {
  char text[16] = {};
  const std::size_t got = file.read_head(text, sizeof text - 1);
  return std::string(text, got);
}

// A fresh, empty current folder for one test, and files of one test-unique
// name in the other two folders, all removed afterwards.
class PictureLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    here_ = fs::canonical(temp_dir("lookup")) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(here_);
    fs::current_path(here_);
    fs::create_directories(data_folder());
  }
  void TearDown() override {
    fs::current_path(old_);
    std::error_code ec;
    fs::remove_all(here_, ec);
    for (const fs::path& p : placed_) fs::remove_all(p, ec);
    // Only when no other test left anything there.
    fs::remove(data_folder(), ec);
    fs::remove(data_folder().parent_path(), ec);
  }
  // Puts a file holding `text` under `name` in `folder`.
  void place(const fs::path& folder, const std::string& name, const std::string& text) {
    const fs::path path = folder / name;
    fs::create_directories(path.parent_path());
    write_text(path, text);
    placed_.push_back(folder / *fs::path(name).begin());
  }
  std::string name(const char* base) const {
    return std::string("lookup-") + std::to_string(::getpid()) + "-" + base + ".bmp";
  }

  fs::path old_, here_;
  std::vector<fs::path> placed_;
};

TEST_F(PictureLookup, FoldersAreTheCurrentOneThenBesideTheProgramThenTheDataFolder) {
  EXPECT_EQ(platform::PictureFolders(),
            (std::vector<std::string>{here_.string(), exe_folder().string(), data_folder().string()}));
  // Started from its own folder, that folder is not named twice.
  fs::current_path(exe_folder());
  EXPECT_EQ(platform::PictureFolders(), (std::vector<std::string>{exe_folder().string(), data_folder().string()}));
}

TEST_F(PictureLookup, ARelativeNameIsTakenFromTheFirstFolderThatHasIt) {
  struct Case {
    const char* what;
    bool in_here, beside, in_data;
    const char* expected;  // which copy is opened
  };
  const Case cases[] = {
      {"only in the current folder", true, false, false, "here"},
      {"only beside the program", false, true, false, "beside"},
      {"only in the data folder", false, false, true, "data"},
      {"beside the program and in the data folder", false, true, true, "beside"},
      {"everywhere: the user's own copy wins", true, true, true, "here"},
      {"in the current folder and the data folder", true, false, true, "here"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A name in a sub-folder, as the image buttons' names are.
    const std::string file = name("sub") + "/" + std::to_string(n++) + ".bmp";
    if (c.in_here) place(here_, file, "here");
    if (c.beside) place(exe_folder(), file, "beside");
    if (c.in_data) place(data_folder(), file, "data");
    const platform::PictureFile found = platform::OpenPictureFile(file.c_str());
    ASSERT_TRUE(found.is_open()) << found.error();
    EXPECT_EQ(head_of(found), c.expected);
    EXPECT_EQ(found.size(), std::string(c.expected).size());
    const std::string folder = std::string(c.expected) == "here"     ? here_.string()
                               : std::string(c.expected) == "beside" ? exe_folder().string()
                                                                     : data_folder().string();
    EXPECT_EQ(found.shown(), folder + "/" + file);
  }
  // Through the loader too: the decoded picture comes from beside the program.
  const std::string bmp = name("decoded");
  place(exe_folder(), bmp, "");
  write_file((exe_folder() / bmp).string(), make_bmp(rgb24(3, 2)));
  const platform::HANDLE h = platform::LoadImageA(0, bmp.c_str(), platform::IMAGE_BITMAP, 0, 0,
                                                  platform::LR_CREATEDIBSECTION | platform::LR_LOADFROMFILE);
  ASSERT_NE(h, 0u) << platform::LastImageLoadError();
  platform::BITMAP bm{};
  ASSERT_EQ(platform::GetObjectA(h, platform::BITMAP_RECORD_SIZE, &bm), platform::BITMAP_RECORD_SIZE);
  EXPECT_EQ(bm.bmWidth, 3);
  platform::DeleteObject(h);
  EXPECT_EQ(framework::GETBMPDEPTH(bmp.c_str()), 24);
}

TEST_F(PictureLookup, ANameFoundNowhereSaysWhereItWasLookedFor) {
  const std::string file = name("nowhere");
  const platform::PictureFile found = platform::OpenPictureFile(file.c_str());
  EXPECT_FALSE(found.is_open());
  EXPECT_EQ(found.error(),
            "no such file in " + here_.string() + ", " + exe_folder().string() + " or " + data_folder().string());
  // An absolute name is taken as it is, and nowhere else.
  place(exe_folder(), file, "beside");
  const std::string absolute = (here_ / file).string();
  const platform::PictureFile direct = platform::OpenPictureFile(absolute.c_str());
  EXPECT_FALSE(direct.is_open());
  EXPECT_EQ(direct.error(), "no such file");
  // A link that leads nowhere is no file: the next folder's copy is taken.
  fs::create_symlink(here_ / "missing-target", here_ / file);
  const platform::PictureFile past_link = platform::OpenPictureFile(file.c_str());
  ASSERT_TRUE(past_link.is_open()) << past_link.error();
  EXPECT_EQ(head_of(past_link), "beside");
}

// A picture that is no regular file is never opened by any picture load: each
// finishes at once, gives nothing, and the lookup says what the name is. The
// first of these that exists wins, so one in the current folder also hides a
// good picture beside the program rather than being passed over in silence.
TEST_F(PictureLookup, NothingButARegularFileIsOpened) {
  struct Case {
    std::string file;
    const char* kind;
  };
  const std::string fifo = name("fifo"), dir = name("dir"), zero = name("zero"), socket = name("socket");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir);
  fs::create_symlink("/dev/zero", zero);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socket_path = (here_ / socket).string();
  ASSERT_LT(socket_path.size(), sizeof address.sun_path);
  socket_path.copy(address.sun_path, socket_path.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const Case cases[] = {
      {fifo, "a FIFO"},
      {dir, "a directory"},
      {zero, "a character device"},
      {socket, "a socket"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    place(exe_folder(), c.file, "beside");  // a good file that must not be taken instead
    testdeadline::finishes_within(DEADLINE, ("loading " + c.file).c_str(), [&] {
      const platform::PictureFile found = platform::OpenPictureFile(c.file.c_str());
      EXPECT_FALSE(found.is_open());
      EXPECT_EQ(found.error(), (here_ / c.file).string() + " is " + c.kind + ", not a regular file");
      EXPECT_EQ(platform::LoadImageA(0, c.file.c_str(), platform::IMAGE_BITMAP, 0, 0,
                                     platform::LR_CREATEDIBSECTION | platform::LR_LOADFROMFILE),
                0u);
      EXPECT_EQ(platform::LastImageLoadError(), found.error());
      EXPECT_EQ(framework::GETBMPDEPTH(c.file.c_str()), 0);
      platform::HPALETTE pal = 12345;
      EXPECT_EQ(framework::LOADBMPFROMFILE(c.file, pal), 0u);
      EXPECT_EQ(pal, 12345u);  // left alone
      EXPECT_EQ(framework::BITMAPTOREGION(c.file, 0xFF00FF, 1), 0u);
      // Named absolutely, the same.
      EXPECT_EQ(framework::GETBMPDEPTH((here_ / c.file).c_str()), 0);
      EXPECT_FALSE(platform::OpenPictureFile((here_ / c.file).c_str()).is_open());
    });
  }
  ::close(sock);
}

}  // namespace
