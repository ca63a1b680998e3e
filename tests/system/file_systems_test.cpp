// Whole runs on file systems unlike the one the other tests run on, each in an
// image of its own: FAT through fusefat, which takes no file mode, no no-replace
// rename and no hard link; and a small ext4 image, which gives the number of a
// freed inode to the next new file at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "support/program_run.h"
#include "support/profile_bytes.h"
#include "support/test_directory.h"
#include "tolvane/console_texts.h"

namespace {

namespace fs = std::filesystem;
using test_support::Place;
using test_support::ReadBytes;
using test_support::WriteBytes;

// The path of a tool, looked up in PATH and in the sbin directories that an
// ordinary user's PATH may lack; "" when there is none.
std::string FindTool(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(std::string(path == nullptr ? "" : path) + ":/usr/sbin:/sbin");
  for (std::string directory; std::getline(directories, directory, ':');) {
    const std::string candidate = directory + "/" + name;
    if (!directory.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Runs a tool with its output thrown away: its exit status, or -1.
int RunTool(const std::vector<std::string>& command) {
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDWR);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, fd);
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Joined(const std::vector<std::string>& command) {
  std::string text;
  for (const std::string& word : command) text += (text.empty() ? "" : " ") + word;
  return text;
}

// An image file formatted and mounted on a directory; unmounted when it goes,
// whatever the test did.
class MountedImage {
 public:
  MountedImage() = default;
  MountedImage(const MountedImage&) = delete;
  MountedImage& operator=(const MountedImage&) = delete;
  ~MountedImage() {
    if (at_.empty()) return;
    // A run that has not ended yet may hold a file on it for a while.
    for (int i = 0; i < 100; ++i) {
      if (umount2(at_.c_str(), 0) == 0) return;
      if (errno != EBUSY) break;
      usleep(50'000);
    }
    ADD_FAILURE() << "could not unmount " << at_ << ": " << std::strerror(errno) << "; detached instead";
    umount2(at_.c_str(), MNT_DETACH);
  }

  // Makes `image` of `size` bytes, runs `format` on it and `mount` on it and
  // `at`. Returns why there is no file system at `at`, or "" once there is one.
  std::string Mount(const fs::path& image, off_t size, std::vector<std::string> format, std::vector<std::string> mount,
                    const fs::path& at) {
    const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 || ftruncate(fd, size) != 0) return "cannot make the image file: " + std::string(std::strerror(errno));
    close(fd);
    format.push_back(image.string());
    if (const int status = RunTool(format); status != 0) {
      return Joined(format) + " exited with " + std::to_string(status);
    }
    fs::create_directory(at);
    mount.insert(mount.end(), {image.string(), at.string()});
    if (const int status = RunTool(mount); status != 0) {
      return "mount refused: " + Joined(mount) + " exited with " + std::to_string(status);
    }
    struct stat inside {}, outside {};
    if (stat(at.c_str(), &inside) != 0 || stat(at.parent_path().c_str(), &outside) != 0 ||
        inside.st_dev == outside.st_dev) {
      return "mount refused: " + Joined(mount) + " mounted nothing";
    }
    at_ = at;
    return "";
  }

 private:
  fs::path at_;
};

using test_support::Names;
using test_support::U16;
using test_support::U32;
std::string Fixture(const std::string& name) { return test_support::ProfileFixture(name); }

// `profile`, of the canonical layout with one application, and after it
// TOLVANE/XFILENUMBER holding the string `value`, as a new application is added:
// at the end, linked from the application before, the length grown to match.
std::string WithNumberAppended(std::string profile, const std::string& value) {
  const auto at = static_cast<std::uint32_t>(profile.size());
  profile.replace(0x14, 4, U32(at));
  profile += U32(0) + U32(at + 28) + U32(0) + U16(8) + U16(8) + U32(at + 20) + std::string("TOLVANE\0", 8);
  profile += U32(0) + U32(0) + U16(12) + U16(12) + U32(at + 52) + U16(value.size() + 1) + U16(value.size() + 1) +
             U32(at + 64) + std::string("XFILENUMBER\0", 12) + value + '\0';
  profile.replace(8, 4, U32(static_cast<std::uint32_t>(profile.size())));
  return profile;
}

std::string CountLine(int messages) {
  return std::string(tolvane::BannerText()) + "Extrahiere EMAILS: \r\n" + std::string(messages, '.') + "\r\nEs wurden " +
         std::to_string(messages) + " Mail-Dateien erzeugt!\r\n";
}

class ImageTest : public ::testing::Test {
 protected:
  test_support::TestDirectory directory_;
  const fs::path dir_ = directory_.path();
};

class FatFileSystemTest : public ImageTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a FAT image through fusefat";
    const int fuse = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fuse < 0) GTEST_SKIP() << "cannot open /dev/fuse: " << std::strerror(errno);
    close(fuse);
    mkfs_ = FindTool("mkfs.fat");
    fusefat_ = FindTool("fusefat");
    if (mkfs_.empty() || fusefat_.empty()) GTEST_SKIP() << "needs mkfs.fat (dosfstools) and fusefat";
  }

  // A new image for each case, at fat_: after fusefat has cut a file to size 0
  // and had it written again, removing a file on that image can hang fusefat.
  // Returns why there is none, or "".
  std::string MountFreshFat() {
    fat_ = dir_ / ("fat" + std::to_string(images_.size()));
    return images_.emplace_back().Mount(fat_.string() + ".img", 64 << 20, {mkfs_, "-F", "32"},
                                        {fusefat_, "-o", "rw+"}, fat_);
  }

  std::string mkfs_;
  std::string fusefat_;
  std::deque<MountedImage> images_;
  fs::path fat_;
};

TEST_F(FatFileSystemTest, AScratchFileOnFatTakesTheModeFatGivesAndTheRunConverts) {
  // The text before an Elm folder's first message and every Exchange message
  // pass through the scratch file. Its bytes after an Exchange run are not
  // checked: fusefat loses what is written to a file after it was cut to size 0.
  struct Case {
    const char* type;
    std::string folder;
    std::vector<std::string> messages;
    std::set<std::string> names_after;
  };
  const Case cases[] = {
      {"-telm", "text before\nFrom a\nSubject: one\n\nfirst\nFrom b\r\nsecond\n",
       {"From: a\r\nSubject: one\r\n\r\nfirst\r\n", "From: b\r\nsecond\r\n"},
       {"box", "M0000000.msg", "M0000001.msg"}},
      {"-texchange",
       "Von: Anna\nAn: Team\nBetreff: eins\nGesendet: Montag\n\nerste\n----------\n"
       "Von: Bernd\nAn: Anna\nBetreff: zwei\nGesendet: Dienstag\n\nzweite\n",
       {"From: Anna\r\nTo: Team\r\nSubject: eins\r\nDate: Montag\r\n\r\nerste\r\n",
        "From: Bernd\r\nTo: Anna\r\nSubject: zwei\r\nDate: Dienstag\r\n\r\nzweite\r\n"},
       {"box", "dummy", "M0000000.msg", "M0000001.msg"}},
  };
  for (const Case& c : cases) {
    const std::string refused = MountFreshFat();
    if (!refused.empty()) GTEST_SKIP() << refused;
    WriteBytes(fat_ / "box", c.folder);
    int exit_status = -1;
    const std::string output =
        test_support::RunReadingStdout({"-nr0", c.type, "box"}, Place{.directory = fat_, .tmp = "."}, &exit_status);
    EXPECT_EQ(exit_status, 0);
    EXPECT_EQ(output, CountLine(2)) << c.type;
    EXPECT_EQ(ReadBytes(fat_ / "M0000000.msg"), c.messages[0]) << c.type;
    EXPECT_EQ(ReadBytes(fat_ / "M0000001.msg"), c.messages[1]) << c.type;
    EXPECT_EQ(Names(fat_), c.names_after) << c.type;
  }
}

TEST_F(FatFileSystemTest, AProfileOnFatIsWrittenWhetherItExistedOrNot) {
  // FAT takes no mode for the profile's new file, and for a missing profile
  // neither a rename that replaces nothing nor a hard link.
  struct Case {
    std::string before;  // "" for a missing profile
    std::string after;
  };
  const std::string other = Fixture("binary-values.ini");
  const Case cases[] = {
      {"", Fixture("example-43.ini")},
      {other, WithNumberAppended(other, "43")},
  };
  for (const Case& c : cases) {
    const std::string refused = MountFreshFat();
    if (!refused.empty()) GTEST_SKIP() << refused;
    WriteBytes(fat_ / "box", "From a\n1\nFrom b\n2\n");
    if (!c.before.empty()) WriteBytes(fat_ / "mail.ini", c.before);
    int exit_status = -1;
    const std::string output = test_support::RunReadingStdout(
        {"-tolv", (fat_ / "mail.ini").string(), "-nr41", "-telm", (fat_ / "box").string()}, Place{.directory = dir_},
        &exit_status);
    EXPECT_EQ(exit_status, 0);
    EXPECT_EQ(output, CountLine(2)) << c.before.size();
    EXPECT_EQ(ReadBytes(fat_ / "X0000041.msg"), "From: a\r\n1\r\n");
    EXPECT_EQ(ReadBytes(fat_ / "X0000042.msg"), "From: b\r\n2\r\n");
    EXPECT_EQ(ReadBytes(fat_ / "mail.ini"), c.after) << c.before.size();
    EXPECT_EQ(Names(fat_), (std::set<std::string>{"box", "mail.ini", "X0000041.msg", "X0000042.msg"}));
  }
}

class Ext4FileSystemTest : public ImageTest {
 protected:
  void SetUp() override { MountExt4({}); }

  // Skips the test when no ext4 image made with these further mkfs.ext4 options
  // can be mounted.
  void MountExt4(const std::vector<std::string>& options) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount an ext4 image";
    const std::string mkfs = FindTool("mkfs.ext4");
    const std::string mount = FindTool("mount");
    if (mkfs.empty() || mount.empty()) GTEST_SKIP() << "needs mkfs.ext4 (e2fsprogs) and mount";
    std::vector<std::string> format{mkfs, "-q"};
    format.insert(format.end(), options.begin(), options.end());
    // Small, so that all its inodes are in one group, whose lowest free number a new file gets.
    const std::string refused = image_.Mount(dir_ / "ext4.img", 8 << 20, format, {mount, "-o", "loop"}, ext4_);
    if (!refused.empty()) GTEST_SKIP() << refused;
  }

  MountedImage image_;
  const fs::path ext4_ = dir_ / "ext4";
};

TEST_F(Ext4FileSystemTest, AProfileReplacedWhileTheRunWaitsForItsFifoGetsTheNumberAdded) {
  // Another program saves the profile while the run waits for the FIFO's writer:
  // a new file renamed over it. The old profile's inode number is then free, and
  // ext4 gives it to the next new file, the run's scratch file, which must not
  // be taken for the profile. Nothing else creates files on the image meanwhile.
  WriteBytes(ext4_ / "mail.ini", Fixture("example-43.ini"));
  const fs::path box = ext4_ / "box";
  ASSERT_EQ(mkfifo(box.c_str(), 0600), 0);
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  const pid_t run =
      test_support::StartProgram({"-tolv", "mail.ini", "-nr5", "-telm", "box"}, output[1], Place{.directory = ext4_});
  close(output[1]);
  // The run opens the FIFO without waiting and then waits for data; a writer
  // can open it, without waiting, only once the run has it open.
  int writer = -1;
  test_support::WaitFor(
      [&] { return (writer = open(box.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0 || errno != ENXIO; });
  ASSERT_GE(writer, 0) << "the run did not open the FIFO";

  const std::string other = Fixture("binary-values.ini");
  WriteBytes(ext4_ / "mail.ini.new", other);
  fs::rename(ext4_ / "mail.ini.new", ext4_ / "mail.ini");
  test_support::WriteToPipe(writer, "From a\n1\nFrom b\n2\n");
  close(writer);

  std::string shown;
  test_support::ReadToTheEnd(output[0], shown);
  close(output[0]);
  EXPECT_EQ(test_support::FinishProgram(run), 0);
  EXPECT_EQ(shown, CountLine(2));
  EXPECT_EQ(ReadBytes(ext4_ / "X0000005.msg"), "From: a\r\n1\r\n");
  EXPECT_EQ(ReadBytes(ext4_ / "X0000006.msg"), "From: b\r\n2\r\n");
  EXPECT_EQ(ReadBytes(ext4_ / "mail.ini"), WithNumberAppended(other, "7"));
}

// ext4 with 128-byte inodes keeps file times in whole seconds.
class WholeSecondExt4Test : public Ext4FileSystemTest {
 protected:
  void SetUp() override { MountExt4({"-I", "128"}); }
};

TEST_F(WholeSecondExt4Test, AProfileRewrittenInPlaceWithinTheSecondIsKeptAndTheWriteFails) {
  // Another program rewrites the profile, size kept, while the run's new file is
  // being written: within the same second its times and size tell nothing.
  const fs::path path = ext4_ / "mail.ini";
  const std::string before = Fixture("binary-values.ini");
  std::string theirs = WithNumberAppended(Fixture("binary-values.ini"), "1");
  theirs.resize(before.size());
  WriteBytes(path, before);
  auto profile = platform::PrfOpenProfile(path.string());
  ASSERT_NE(profile, nullptr);
  profile->before_replace = [&] {
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, theirs.data(), theirs.size(), 0), static_cast<ssize_t>(theirs.size()));
    close(fd);
  };
  EXPECT_FALSE(platform::PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "50"));
  EXPECT_EQ(ReadBytes(path), theirs);
  EXPECT_EQ(Names(ext4_), (std::set<std::string>{"lost+found", "mail.ini"}));
}

}  // namespace
