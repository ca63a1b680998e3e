// Tests of the profile services on real, hand-made and broken profile files.
#include "platform/profile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "platform/profile_format.h"
#include "support/profile_bytes.h"
#include "support/test_directory.h"

namespace {

namespace fs = std::filesystem;
using platform::PrfOpenProfile;
using platform::PrfWriteProfileString;
using platform::profile_format::Application;
using platform::profile_format::Contents;
using platform::profile_format::Key;
using platform::profile_format::Parse;
using platform::profile_format::Serialize;

using test_support::ReadBytes;
using test_support::WriteBytes;

using test_support::Names;
using test_support::U16;
using test_support::U32;
std::string Fixture(const std::string& name) { return test_support::ProfileFixture(name); }
std::string Nul(std::string_view text) { return std::string(text) + '\0'; }

// Records spelled out field by field, with reserved words 0, for files written by hand.
std::string Header(std::uint32_t first_application, std::uint32_t length) {
  return U32(0xFFFFFFFF) + U32(first_application) + U32(length) + U32(0) + U32(0);
}
std::string AppRecord(std::uint32_t next, std::uint32_t first_key, std::uint16_t name_length,
                      std::uint32_t name_offset) {
  return U32(next) + U32(first_key) + U32(0) + U16(name_length) + U16(name_length) + U32(name_offset);
}
std::string KeyRecord(std::uint32_t next, std::uint16_t name_length, std::uint32_t name_offset,
                      std::uint16_t value_length, std::uint32_t value_offset) {
  return U32(next) + U32(0) + U16(name_length) + U16(name_length) + U32(name_offset) +
         U16(value_length) + U16(value_length) + U32(value_offset);
}

std::string With(std::string bytes, std::size_t at, std::string_view piece) {
  bytes.replace(at, piece.size(), piece);
  return bytes;
}

const std::string kEmptyProfile = Header(0x14, 0x14);

class ProfileTest : public ::testing::Test {
 protected:
  test_support::TestDirectory directory_;
  const fs::path dir_ = directory_.path();

  // Places a copy of a fixture file in the test's directory.
  fs::path Copy(const std::string& fixture) {
    WriteBytes(dir_ / "PROFILE.INI", Fixture(fixture));
    return dir_ / "PROFILE.INI";
  }

  // Puts the empty profile at path and opens it.
  static std::unique_ptr<platform::Profile> OpenNewEmptyProfile(const fs::path& path) {
    WriteBytes(path, kEmptyProfile);
    return PrfOpenProfile(path.string());
  }
};

// The names in a directory under which a file was written, as inotify reports them.
class WriteWatch {
 public:
  explicit WriteWatch(const fs::path& directory) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, directory.c_str(), IN_MODIFY | IN_CLOSE_WRITE), 0);
  }
  ~WriteWatch() { close(fd_); }
  WriteWatch(const WriteWatch&) = delete;
  WriteWatch& operator=(const WriteWatch&) = delete;

  std::set<std::string> WrittenNames() {
    alignas(inotify_event) char buffer[16384];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) names_.insert(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return names_;
  }

 private:
  int fd_;
  std::set<std::string> names_;
};

// Created at the first write, whole: the bytes go to another name first, so a run
// killed halfway leaves no empty or partial profile that later runs would refuse.
TEST_F(ProfileTest, MissingFileAppearsOnlyAtTheWriteWholeWithModeFromUmask) {
  for (const mode_t mask : {002u, 077u}) {
    SCOPED_TRACE(mask);
    WriteWatch watch(dir_);
    const mode_t saved = umask(mask);
    auto profile = PrfOpenProfile((dir_ / "NEW.INI").string());
    EXPECT_TRUE(fs::is_empty(dir_));
    const bool written = profile && PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "43");
    umask(saved);
    ASSERT_TRUE(written);
    EXPECT_EQ(ReadBytes(dir_ / "NEW.INI"), Fixture("example-43.ini"));
    struct stat info {};
    ASSERT_EQ(stat((dir_ / "NEW.INI").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0666u & ~mask);
    EXPECT_EQ(Names(dir_), std::set<std::string>{"NEW.INI"});
    const std::set<std::string> written_names = watch.WrittenNames();
    EXPECT_FALSE(written_names.empty());
    EXPECT_EQ(written_names.count("NEW.INI"), 0u);
    fs::remove(dir_ / "NEW.INI");
  }
}

// Whatever takes a missing profile's name between open and write is another
// program's file, and is kept as it is.
TEST_F(ProfileTest, FileAppearingAfterAMissingProfileWasOpenedIsKeptAndTheWriteFails) {
  const struct {
    const char* what;
    std::string bytes;
    const char* link_to;
  } cases[] = {
      {"a valid profile", kEmptyProfile, nullptr},
      {"a text .INI file", Fixture("text-ini-not-a-profile.ini"), nullptr},
      {"an empty file", "", nullptr},
      {"a symbolic link to nothing", "", "NOWHERE.INI"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir_ / "P.INI";
    auto profile = PrfOpenProfile(path.string());
    ASSERT_NE(profile, nullptr);
    if (c.link_to) {
      fs::create_symlink(c.link_to, path);
    } else {
      WriteBytes(path, c.bytes);
    }
    EXPECT_FALSE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "43"));
    if (c.link_to) {
      EXPECT_EQ(fs::read_symlink(path), c.link_to);
    } else {
      EXPECT_EQ(ReadBytes(path), c.bytes);
    }
    EXPECT_EQ(Names(dir_), std::set<std::string>{"P.INI"});
    fs::remove(path);
  }
}

TEST_F(ProfileTest, MissingProfileIsCreatedInTheDirectoryItsNameLedToAtOpen) {
  fs::create_directory(dir_ / "A");
  fs::create_directory(dir_ / "B");
  fs::create_directory_symlink("A", dir_ / "DIR");
  auto profile = PrfOpenProfile((dir_ / "DIR" / "P.INI").string());
  ASSERT_NE(profile, nullptr);
  fs::remove(dir_ / "DIR");
  fs::create_directory_symlink("B", dir_ / "DIR");
  ASSERT_TRUE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "43"));
  EXPECT_EQ(ReadBytes(dir_ / "A" / "P.INI"), Fixture("example-43.ini"));
  EXPECT_EQ(Names(dir_ / "A"), std::set<std::string>{"P.INI"});
  EXPECT_TRUE(fs::is_empty(dir_ / "B"));
}

TEST_F(ProfileTest, FreshProfileWithOneEntryIsTheWorkedExample) {
  auto profile = PrfOpenProfile((dir_ / "TOLVANE.INI").string());
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "43"));
  EXPECT_EQ(ReadBytes(dir_ / "TOLVANE.INI"), Fixture("example-43.ini"));
  EXPECT_EQ(Names(dir_), std::set<std::string>{"TOLVANE.INI"});
}

TEST_F(ProfileTest, KeysGoLastInTheirApplicationAndReplacedValuesKeepTheirPlace) {
  auto profile = PrfOpenProfile((dir_ / "P.INI").string());
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(PrfWriteProfileString(*profile, "A", "k1", "x"));
  ASSERT_TRUE(PrfWriteProfileString(*profile, "A", "k2", "y"));
  ASSERT_TRUE(PrfWriteProfileString(*profile, "B", "k", "v"));
  ASSERT_TRUE(PrfWriteProfileString(*profile, "A", "k3", "z"));
  ASSERT_TRUE(PrfWriteProfileString(*profile, "A", "k2", "wider"));
  const std::string expected = Header(20, 183) +
                               AppRecord(133, 42, 2, 40) + Nul("A") +
                               KeyRecord(71, 3, 66, 2, 69) + Nul("k1") + Nul("x") +
                               KeyRecord(104, 3, 95, 6, 98) + Nul("k2") + Nul("wider") +
                               KeyRecord(0, 3, 128, 2, 131) + Nul("k3") + Nul("z") +
                               AppRecord(0, 155, 2, 153) + Nul("B") +
                               KeyRecord(0, 2, 179, 2, 181) + Nul("k") + Nul("v");
  ASSERT_EQ(expected.size(), 183u);
  EXPECT_EQ(ReadBytes(dir_ / "P.INI"), expected);
}

TEST_F(ProfileTest, NameWithBackslashesReachesTheFile) {
  std::string name = (dir_ / "SUB" / "P.INI").string();
  fs::create_directory(dir_ / "SUB");
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  auto profile = PrfOpenProfile(name);
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "43"));
  EXPECT_EQ(ReadBytes(dir_ / "SUB" / "P.INI"), Fixture("example-43.ini"));
}

TEST_F(ProfileTest, WriteThroughSymbolicLinkReplacesTheTarget) {
  fs::create_directory(dir_ / "real");
  WriteBytes(dir_ / "real" / "P.INI", kEmptyProfile);
  fs::create_symlink(dir_ / "real" / "P.INI", dir_ / "LINK.INI");
  auto profile = PrfOpenProfile((dir_ / "LINK.INI").string());
  ASSERT_NE(profile, nullptr);
  ASSERT_TRUE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "43"));
  EXPECT_TRUE(fs::is_symlink(dir_ / "LINK.INI"));
  EXPECT_EQ(ReadBytes(dir_ / "real" / "P.INI"), Fixture("example-43.ini"));
  EXPECT_EQ(Names(dir_ / "real"), std::set<std::string>{"P.INI"});
}

// The link is followed once, at open: the file checked then is the one written,
// even when the link has been turned to another file, profile or not, since.
TEST_F(ProfileTest, LinkTurnedAfterOpenLeavesItsNewTargetUntouched) {
  for (const char* other : {"text-ini-not-a-profile.ini", "multi-application.ini"}) {
    SCOPED_TRACE(other);
    fs::create_directory(dir_ / "real");
    WriteBytes(dir_ / "real" / "P.INI", kEmptyProfile);
    WriteBytes(dir_ / "OTHER.INI", Fixture(other));
    fs::create_symlink(dir_ / "real" / "P.INI", dir_ / "LINK.INI");
    auto profile = PrfOpenProfile((dir_ / "LINK.INI").string());
    ASSERT_NE(profile, nullptr);
    fs::remove(dir_ / "LINK.INI");
    fs::create_symlink(dir_ / "OTHER.INI", dir_ / "LINK.INI");

    ASSERT_TRUE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "43"));
    EXPECT_EQ(ReadBytes(dir_ / "real" / "P.INI"), Fixture("example-43.ini"));
    EXPECT_EQ(ReadBytes(dir_ / "OTHER.INI"), Fixture(other));
    EXPECT_EQ(fs::read_symlink(dir_ / "LINK.INI"), dir_ / "OTHER.INI");
    EXPECT_EQ(Names(dir_), (std::set<std::string>{"LINK.INI", "OTHER.INI", "real"}));
    EXPECT_EQ(Names(dir_ / "real"), std::set<std::string>{"P.INI"});
    fs::remove_all(dir_ / "real");
    fs::remove(dir_ / "OTHER.INI");
    fs::remove(dir_ / "LINK.INI");
  }
}

// Turns fs.protected_symlinks on for as long as it lives, where it is off and root
// may turn it on (Debian has it on; a container may not), and back off after.
class ProtectedSymlinks {
 public:
  ProtectedSymlinks() {
    if (!ReadBytes(kSetting).starts_with("0")) {
      on_ = true;
    } else if (std::FILE* setting = std::fopen(kSetting, "w")) {
      turned_on_ = std::fputs("1", setting) >= 0;
      turned_on_ = std::fclose(setting) == 0 && turned_on_;
      on_ = turned_on_;
    }
  }
  ~ProtectedSymlinks() {
    if (!turned_on_) return;
    if (std::FILE* setting = std::fopen(kSetting, "w")) {
      std::fputs("0", setting);
      std::fclose(setting);
    }
  }
  bool on() const { return on_; }

 private:
  static constexpr const char* kSetting = "/proc/sys/fs/protected_symlinks";
  bool on_ = false;
  bool turned_on_ = false;
};

// With fs.protected_symlinks=1 the system follows no link at the end of a name that
// another user has planted in a sticky world-writable directory, not even for root,
// unless the directory is that user's own. The profile is opened as any file is:
// no handle, and nothing at the link's end is read, replaced or created.
TEST_F(ProfileTest, LinkTheSystemRefusesToFollowGivesNoHandleAndLeavesWhatItLeadsTo) {
  const ProtectedSymlinks protected_symlinks;
  if (!protected_symlinks.on()) GTEST_SKIP() << "fs.protected_symlinks is 0: the system follows every link";
  const fs::path shared = dir_ / "shared";
  const fs::path own = dir_ / "own";
  fs::create_directory(shared);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  fs::create_directory(own);
  WriteBytes(own / "other.ini", Fixture("example-43.ini"));
  const struct {
    const char* what;
    fs::path link_to;
    const char* name;  // the profile's name, below the shared directory
  } cases[] = {
      {"link to another profile", own / "other.ini", "mail.ini"},
      {"link to a directory where a new profile would go", own, "mail.ini/new.ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path link = shared / "mail.ini";
    fs::create_symlink(c.link_to, link);
    // The link belongs to a user other than the one running the test; only root can give it away.
    const uid_t other = geteuid() == 65534 ? 65533 : 65534;
    if (lchown(link.c_str(), other, other) != 0) GTEST_SKIP() << "only root can make another user's link";
    EXPECT_EQ(PrfOpenProfile((shared / c.name).string()), nullptr);
    EXPECT_EQ(ReadBytes(own / "other.ini"), Fixture("example-43.ini"));
    EXPECT_EQ(Names(own), std::set<std::string>{"other.ini"});
    EXPECT_EQ(Names(shared), std::set<std::string>{"mail.ini"});
    fs::remove(link);
  }
}

// Another program rewrites the profile in place: the same file, the same size, new
// bytes. The clock has moved on since the run read the file, as it has for any
// change that a file's times can show.
void ChangeInPlace(const fs::path& path, std::string_view bytes, bool keep_modification_time) {
  struct stat read {};
  ASSERT_EQ(stat(path.c_str(), &read), 0);
  timespec now {};
  do {
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
  } while (now.tv_sec < read.st_ctim.tv_sec ||
           (now.tv_sec == read.st_ctim.tv_sec && now.tv_nsec <= read.st_ctim.tv_nsec));
  const int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  if (keep_modification_time) {
    const timespec times[2] = {read.st_atim, read.st_mtim};
    EXPECT_EQ(futimens(fd, times), 0);
  }
  close(fd);
  struct stat changed {};
  ASSERT_EQ(stat(path.c_str(), &changed), 0);
  ASSERT_EQ(changed.st_ino, read.st_ino);
  ASSERT_EQ(changed.st_size, read.st_size);
}

// The run's new file is made from the profile it read; a change made since by
// another program, before the write began or while the new file was being written
// and flushed, is kept, and the write fails.
TEST_F(ProfileTest, ProfileChangedInPlaceAfterItWasReadIsKeptAndTheWriteFails) {
  const std::string theirs = With(Fixture("example-43.ini"), 0x55, "4");
  const struct {
    const char* what;
    bool while_writing;
    bool keep_modification_time;
  } cases[] = {
      {"before the write", false, false},
      {"while the new file is written", true, false},
      {"while the new file is written, its modification time put back", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = Copy("example-43.ini");
    auto profile = PrfOpenProfile(path.string());
    ASSERT_NE(profile, nullptr);
    if (c.while_writing) {
      profile->before_replace = [&] { ChangeInPlace(path, theirs, c.keep_modification_time); };
    } else {
      ChangeInPlace(path, theirs, c.keep_modification_time);
    }
    EXPECT_FALSE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "50"));
    EXPECT_EQ(ReadBytes(path), theirs);
    EXPECT_EQ(Names(dir_), std::set<std::string>{"PROFILE.INI"});
  }
}

// A file that has taken the checked file's name is not the file that was checked,
// even when it is a valid profile: it is left as it is, and the write fails.
TEST_F(ProfileTest, CheckedFileReplacedOrRemovedAfterOpenFailsTheWrite) {
  const struct {
    const char* what;
    std::string bytes;  // renamed into the profile's place
    bool as_link;       // the profile's place becomes a link to the file instead
  } cases[] = {
      {"another valid profile", Fixture("example-43.ini"), false},
      {"a text .INI file", Fixture("text-ini-not-a-profile.ini"), false},
      {"a link to another valid profile", Fixture("example-43.ini"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir_ / "P.INI";
    auto profile = OpenNewEmptyProfile(path);
    ASSERT_NE(profile, nullptr);
    WriteBytes(dir_ / "OTHER.INI", c.bytes);
    if (c.as_link) {
      fs::remove(path);
      fs::create_symlink("OTHER.INI", path);
    } else {
      fs::rename(dir_ / "OTHER.INI", path);
    }
    EXPECT_FALSE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "43"));
    EXPECT_EQ(ReadBytes(path), c.bytes);
    if (c.as_link) {
      EXPECT_EQ(fs::read_symlink(path), "OTHER.INI");
      EXPECT_EQ(Names(dir_), (std::set<std::string>{"OTHER.INI", "P.INI"}));
      fs::remove(dir_ / "OTHER.INI");
    } else {
      EXPECT_EQ(Names(dir_), std::set<std::string>{"P.INI"});
    }
    fs::remove(path);
  }

  // Nor does a profile removed after open come back.
  WriteBytes(dir_ / "P.INI", kEmptyProfile);
  auto profile = PrfOpenProfile((dir_ / "P.INI").string());
  ASSERT_NE(profile, nullptr);
  fs::remove(dir_ / "P.INI");
  EXPECT_FALSE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "43"));
  EXPECT_TRUE(fs::is_empty(dir_));
}

// Without a single write permission bit a profile is read-only, as a message file
// is, and stays so for root too; one bit is enough to take it for writable. Root
// reads a file of any mode: 0000 is opened and refused as read-only, 0200 and 0002
// are written. Its owner without root cannot read 0000, 0200 or 0002, so the open
// itself is refused: no handle either, and the file is left as it was.
TEST_F(ProfileTest, ReadOnlyProfilesAreRefusedAndLeftUntouched) {
  const fs::path path = dir_ / "P.INI";
  for (const mode_t mode : {0444u, 0400u, 0555u, 0000u, 0200u, 0002u}) {
    WriteBytes(path, Fixture("example-43.ini"));
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    const int probe = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool readable = probe >= 0;
    if (readable) close(probe);
    SCOPED_TRACE(std::to_string(mode) + (readable ? "" : ", which this user may not read"));
    ASSERT_TRUE(readable || (mode & 0400) == 0) << "the owner may read a file of this mode";
    const bool writable = readable && (mode & 0222) != 0;
    auto profile = PrfOpenProfile(path.string());
    EXPECT_EQ(profile != nullptr, writable);
    if (profile) {
      EXPECT_TRUE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "44"));
    }
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode);
    // Only so that the test can compare the bytes.
    if (!readable) {
      ASSERT_EQ(chmod(path.c_str(), 0400), 0);
    }
    EXPECT_EQ(ReadBytes(path), profile ? With(Fixture("example-43.ini"), 0x55, "4") : Fixture("example-43.ini"));
    EXPECT_EQ(Names(dir_), std::set<std::string>{"P.INI"});
    fs::remove(path);
  }

  // Made read-only after open.
  WriteBytes(path, Fixture("example-43.ini"));
  auto profile = PrfOpenProfile(path.string());
  ASSERT_NE(profile, nullptr);
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  EXPECT_FALSE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "44"));
  EXPECT_EQ(ReadBytes(path), Fixture("example-43.ini"));
  EXPECT_EQ(Names(dir_), std::set<std::string>{"P.INI"});
}

TEST_F(ProfileTest, PermissionBitsSurviveAWrite) {
  // The set-user-ID and set-group-ID bits too, which a write to a file clears.
  for (const mode_t mode : {0640u, 02640u, 04751u}) {
    const fs::path path = Copy("example-43.ini");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    auto profile = PrfOpenProfile(path.string());
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "44"));
    EXPECT_EQ(ReadBytes(path), With(Fixture("example-43.ini"), 0x55, "4"));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, mode) << std::oct << mode;
  }
}

// Valid files OS/2 or others may leave behind, each of which a write of the worked
// example's entry turns into exactly the worked example's canonical bytes.
TEST_F(ProfileTest, ValidNonCanonicalFilesAreAcceptedAndRewrittenCanonically) {
  const std::string example = Fixture("example-43.ini");
  // Value and names first, an unlinked stale record, then the key and application records.
  const std::string backwards = Header(91, 111) + Nul("43") + Nul("XFILENUMBER") +
                                AppRecord(0, 0, 4, 20) + "junk" + KeyRecord(0, 12, 23, 3, 20) +
                                Nul("TOLVANE") + AppRecord(0, 59, 8, 83);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no applications, first offset 0", Header(0, 20)},
      {"reserved words set", With(With(With(example, 12, U32(7) + U32(0x251)), 28, U32(9)), 52, U32(1))},
      {"application without keys", Header(20, 48) + AppRecord(0, 0, 8, 40) + Nul("TOLVANE")},
      {"binary value without NUL",
       Header(20, 85) + AppRecord(0, 48, 8, 40) + Nul("TOLVANE") + KeyRecord(0, 12, 72, 1, 84) +
           Nul("XFILENUMBER") + "7"},
      {"records out of order with a stale one", backwards},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir_ / "P.INI";
    WriteBytes(path, c.bytes);
    auto profile = PrfOpenProfile(path.string());
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "43"));
    EXPECT_EQ(ReadBytes(path), example);
  }
}

TEST(ProfileFormat, CanonicalFilesRoundTripByteForByte) {
  // Empty application and key names, and an empty value ending exactly at the end of the file.
  const std::string empty_names = Header(20, 66) + AppRecord(0, 41, 1, 40) + Nul("") +
                                  KeyRecord(0, 1, 65, 0, 66) + Nul("");
  ASSERT_EQ(empty_names.size(), 66u);
  EXPECT_EQ(Parse(empty_names), (Contents{Application{"", {Key{"", ""}}}}));
  for (const std::string& bytes : {Fixture("multi-application.ini"), Fixture("binary-values.ini"),
                                   Fixture("example-43.ini"), kEmptyProfile, empty_names}) {
    const auto contents = Parse(bytes);
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(Serialize(*contents), bytes);
  }
}

// The canonical file after TOLVANE/XFILENUMBER = "43" is added to a canonical file
// whose last application record is at last_application.
std::string WithTolvaneAppended(const std::string& original, std::uint32_t last_application) {
  const auto size = static_cast<std::uint32_t>(original.size());
  return With(With(original, 8, U32(size + 67)), last_application, U32(size)) +
         AppRecord(0, size + 28, 8, size + 20) + Nul("TOLVANE") +
         KeyRecord(0, 12, size + 52, 3, size + 64) + Nul("XFILENUMBER") + Nul("43");
}

TEST_F(ProfileTest, RealProfilesKeepEverythingAndGainTheEntry) {
  const struct {
    const char* file;
    std::uint32_t last_application;
    std::size_t applications;
    std::size_t keys;
  } cases[] = {
      {"multi-application.ini", 1695, 4, 47},
      {"binary-values.ini", 20, 1, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = Copy(c.file);
    const std::string original = ReadBytes(path);
    auto expected = Parse(original);
    ASSERT_TRUE(expected.has_value());
    std::size_t keys = 0;
    for (const Application& application : *expected) keys += application.keys.size();
    EXPECT_EQ(expected->size(), c.applications);
    EXPECT_EQ(keys, c.keys);

    auto profile = PrfOpenProfile(path.string());
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "43"));
    EXPECT_EQ(ReadBytes(path), WithTolvaneAppended(original, c.last_application));
    expected->push_back(Application{"TOLVANE", {Key{"XFILENUMBER", Nul("43")}}});
    EXPECT_EQ(Parse(ReadBytes(path)), expected);

    ASSERT_TRUE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "1000"));
    expected->back().keys.front().value = Nul("1000");
    EXPECT_EQ(Parse(ReadBytes(path)), expected);
    EXPECT_EQ(Names(dir_), std::set<std::string>{"PROFILE.INI"});
  }
}

TEST_F(ProfileTest, ExistingKeyInTheMiddleKeepsItsPosition) {
  const struct {
    const char* file;
    const char* application;
    const char* key;
  } cases[] = {
      {"multi-application.ini", "anyclient", "hpfs"},
      {"binary-values.ini", "6838492", "log"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const fs::path path = Copy(c.file);
    auto expected = Parse(ReadBytes(path));
    ASSERT_TRUE(expected.has_value());
    int changed = 0;
    for (Application& application : *expected) {
      for (Key& key : application.keys) {
        if (application.name == c.application && key.name == c.key) {
          key.value = Nul("a value longer than the one before");
          ++changed;
        }
      }
    }
    ASSERT_EQ(changed, 1);
    auto profile = PrfOpenProfile(path.string());
    ASSERT_NE(profile, nullptr);
    ASSERT_TRUE(PrfWriteProfileString(*profile, c.application, c.key, "a value longer than the one before"));
    EXPECT_EQ(Parse(ReadBytes(path)), expected);
  }
}

// Each case breaks one rule once; none may be taken for a profile, or touched.
TEST_F(ProfileTest, InvalidFilesAreRefusedAtOpenAndLeftUntouched) {
  const std::string e = Fixture("example-43.ini");
  const std::string multi = Fixture("multi-application.ini");
  const std::string binary = Fixture("binary-values.ini");
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"0-byte file", ""},
      {"header one byte short", Header(0, 19).substr(0, 19)},
      {"text .INI file", Fixture("text-ini-not-a-profile.ini")},
      {"bad signature", With(e, 0, "\xFE")},
      {"length field one short", With(e, 8, U32(0x56))},
      {"byte past the length field", e + '\0'},
      // The reserved words make a record that would be valid anywhere else.
      {"first application inside the header",
       With(With(With(e, 4, U32(12)), 16, U32(0x30)), 24, U16(8) + U16(8) + U32(0x28))},
      {"first application past the end", With(e, 4, U32(0x100))},
      {"first application crossing the end", With(e, 4, U32(0x50))},
      {"next application one byte past the end", With(e, 20, U32(0x44))},
      {"key record one byte past the end", With(e, 24, U32(0x40))},
      {"application linked to itself", With(e, 20, U32(0x14))},
      {"key linked to itself", With(e, 48, U32(0x30))},
      {"last application linked back to the second", With(multi, 1695, U32(593))},
      {"last key linked back to the first", With(binary, 126, U32(48))},
      {"application name length copies differ", With(e, 34, U16(7))},
      {"key name length copies differ", With(e, 58, U16(11))},
      {"value length copies differ", With(e, 66, U16(2))},
      {"name without NUL", With(e, 47, "X")},
      {"name with an inner NUL", With(e, 43, std::string(1, '\0'))},
      {"name of length 0", With(e, 32, U16(0) + U16(0))},
      {"name one byte past the end", With(e, 36, U32(0x50))},
      {"key name offset wrapping round", With(e, 60, U32(0xFFFFFFFF))},
      {"value one byte past the end", With(e, 68, U32(0x55))},
      {"value offset wrapping round", With(e, 68, U32(0xFFFFFFFE))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir_ / "BAD.INI";
    WriteBytes(path, c.bytes);
    EXPECT_EQ(PrfOpenProfile(path.string()), nullptr);
    EXPECT_EQ(ReadBytes(path), c.bytes);
    EXPECT_EQ(Names(dir_), std::set<std::string>{"BAD.INI"});
  }
}

TEST_F(ProfileTest, FileBrokenAfterOpenFailsTheWriteAndStaysAsItIs) {
  const fs::path path = Copy("example-43.ini");
  auto profile = PrfOpenProfile(path.string());
  ASSERT_NE(profile, nullptr);
  const std::string broken = With(Fixture("example-43.ini"), 48, U32(0x30));
  WriteBytes(path, broken);
  EXPECT_FALSE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "44"));
  EXPECT_EQ(ReadBytes(path), broken);
  EXPECT_EQ(Names(dir_), std::set<std::string>{"PROFILE.INI"});
}

TEST_F(ProfileTest, NamesThatCannotBeAProfileGiveNoHandleAndCreateNothing) {
  fs::create_directory(dir_ / "FOLDER.INI");
  EXPECT_EQ(PrfOpenProfile((dir_ / "FOLDER.INI").string()), nullptr);
  EXPECT_TRUE(fs::is_empty(dir_ / "FOLDER.INI"));

  EXPECT_EQ(PrfOpenProfile((dir_ / "MISSING" / "P.INI").string()), nullptr);
  EXPECT_EQ(PrfOpenProfile((dir_ / "FOLDER.INI" / "MISSING" / "P.INI").string()), nullptr);
  EXPECT_EQ(PrfOpenProfile(dir_.string() + "/P" + std::string(1, '\0') + "X.INI"), nullptr);
  WriteBytes(dir_ / "FILE", "");
  EXPECT_EQ(PrfOpenProfile((dir_ / "FILE" / "P.INI").string()), nullptr);
  // A link to nothing would have its target created, a file nobody checked.
  fs::create_symlink("NOWHERE.INI", dir_ / "DANGLING.INI");
  EXPECT_EQ(PrfOpenProfile((dir_ / "DANGLING.INI").string()), nullptr);
  fs::create_symlink("MISSING/P.INI", dir_ / "DANGLING2.INI");
  EXPECT_EQ(PrfOpenProfile((dir_ / "DANGLING2.INI").string()), nullptr);
  EXPECT_EQ(Names(dir_), (std::set<std::string>{"DANGLING.INI", "DANGLING2.INI", "FILE", "FOLDER.INI"}));
  EXPECT_EQ(ReadBytes(dir_ / "FILE"), "");
  EXPECT_TRUE(fs::is_empty(dir_ / "FOLDER.INI"));
}

TEST_F(ProfileTest, WriteFailsWhenTheFileIsGoneOrReplacedByADirectory) {
  fs::create_directory(dir_ / "SUB");
  const fs::path path = dir_ / "SUB" / "P.INI";
  auto profile = PrfOpenProfile(path.string());
  ASSERT_NE(profile, nullptr);

  fs::remove(path);
  fs::create_directory(path);
  EXPECT_FALSE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "43"));
  EXPECT_TRUE(fs::is_empty(path));
  EXPECT_EQ(Names(dir_ / "SUB"), std::set<std::string>{"P.INI"});

  fs::remove_all(dir_ / "SUB");
  EXPECT_FALSE(PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "43"));
  EXPECT_TRUE(fs::is_empty(dir_));
}

// Holds the file-size limit low so that writing the new file fails after it was created.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    saved_signal_ = signal(SIGXFSZ, SIG_IGN);
    rlimit low = saved_;
    low.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &low);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, saved_signal_);
  }

 private:
  rlimit saved_{};
  void (*saved_signal_)(int) = nullptr;
};

TEST_F(ProfileTest, FailedWriteOfTheNewFileLeavesTheOldOneAndNoTemporaryFile) {
  const fs::path path = Copy("multi-application.ini");
  auto profile = PrfOpenProfile(path.string());
  ASSERT_NE(profile, nullptr);
  bool written = true;
  {
    FileSizeLimit limit(1024);
    written = PrfWriteProfileString(*profile, "TOLVANE", "XFILENUMBER", "43");
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(ReadBytes(path), Fixture("multi-application.ini"));
  EXPECT_EQ(Names(dir_), std::set<std::string>{"PROFILE.INI"});
}

// Lengths right at and just past what the 16-bit length fields hold, and NULs that
// would end a name or value early.
TEST_F(ProfileTest, WritesBeyondTheFormatsLimitsAreRefused) {
  const struct {
    const char* what;
    std::string application;
    std::string key;
    std::string text;
    bool stored;
  } cases[] = {
      {"longest value", "A", "K", std::string(65534, 'v'), true},
      {"value one too long", "A", "K", std::string(65535, 'v'), false},
      {"longest application name", std::string(65534, 'a'), "K", "1", true},
      {"application name one too long", std::string(65535, 'a'), "K", "1", false},
      {"longest key name", "A", std::string(65534, 'k'), "1", true},
      {"key name one too long", "A", std::string(65535, 'k'), "1", false},
      {"application name with NUL", std::string("A\0B", 3), "K", "1", false},
      {"key name with NUL", "A", std::string("K\0L", 3), "1", false},
      {"text with NUL", "A", "K", std::string("4\0003", 3), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir_ / "P.INI";
    auto profile = OpenNewEmptyProfile(path);
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(PrfWriteProfileString(*profile, c.application, c.key, c.text), c.stored);
    if (c.stored) {
      EXPECT_EQ(Parse(ReadBytes(path)), (Contents{Application{c.application, {Key{c.key, Nul(c.text)}}}}));
    } else {
      EXPECT_EQ(ReadBytes(path), kEmptyProfile);
    }
    EXPECT_EQ(Names(dir_), std::set<std::string>{"P.INI"});
  }
}

}  // namespace
