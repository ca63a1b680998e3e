// The main flow in-process: argument counts, help words and option spellings,
// and a folder that passed the folder test but cannot be opened by the
// converter a moment later.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/test_directory.h"
#include "tolvane/console_texts.h"
#include "tolvane/tolvane.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// Sends standard output to a file for the life of the object.
class CapturedStdout {
 public:
  // stdout is flushed first so text already buffered reaches the real output, descriptor 1 is
  // duplicated for Restore, and then descriptor 1 is pointed at the truncated file; the file's own
  // descriptor can be closed because dup2 keeps 1 open on it.
  explicit CapturedStdout(const fs::path& file) : file_(file) {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  ~CapturedStdout() { Restore(); }
  // Restore runs before the file is read, so later output no longer goes into it; the destructor's
  // second Restore then does nothing because saved_ is already -1.
  std::string Text() {
    Restore();
    return test_support::ReadBytes(file_);
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
  fs::path file_;
  // -1 means there is no saved descriptor to put back.
  int saved_ = -1;
};

class MainFlowTest : public ::testing::Test {
 protected:
  // TMP is pointed at the test directory so any path the run builds from TMP lies there; the old
  // value, or its absence, is kept so that TearDown can undo the change.
  void SetUp() override {
    const char* tmp = std::getenv("TMP");
    saved_tmp_ = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    setenv("TMP", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_tmp_) {
      setenv("TMP", saved_tmp_->c_str(), 1);
    } else {
      unsetenv("TMP");
    }
  }

  test_support::TestDirectory directory_;
  // This initializer reads directory_, so directory_ must stay declared before dir_.
  const fs::path dir_ = directory_.path();
  std::optional<std::string> saved_tmp_;
};

// For each type, a missing input makes ClosingSteps return false and print only the quoted
// not-found line with CR LF, while ICOUNT and IOUTPUT stay 0.
TEST_F(MainFlowTest, AFolderTheConverterCannotOpenEndsTheRunWithoutACountLine) {
  for (const char* type : {"elm", "netscape", "eudora", "exchange"}) {
    Tolvane run("");
    run.SZCHAR = "M";
    run.SZTYP = type;
    run.FNINPUT = (dir_ / "vanished").string();
    CapturedStdout captured(dir_ / "stdout");
    EXPECT_FALSE(run.ClosingSteps()) << type;
    EXPECT_EQ(captured.Text(), "Die Datei \"" + (dir_ / "vanished").string() + "\" existiert nicht!\r\n") << type;
    EXPECT_EQ(run.ICOUNT, 0u);
    EXPECT_EQ(run.IOUTPUT, 0);
  }
}

TEST_F(MainFlowTest, HelpWordsAndArgumentCountsThatConvertNothing) {
  const std::string usage(UsageText());
  struct Case {
    std::string arguments;
    std::string after_banner;
  };
  // Only an empty argument string and the six words -h, -H, h, H, ? and -? print the usage after
  // the banner; other single words, and two, four, six or seven arguments, print the banner alone.
  const Case cases[] = {
      {"", usage},     {"-h", usage},     {"-H", usage},       {"h", usage},        {"H", usage},
      {"?", usage},    {"-?", usage},     {"-help", ""},       {"/?", ""},          {"x", ""},
      {"-hh", ""},     {"-nr0 -telm", ""}, {"a b c d", ""},    {"a b c d e f", ""}, {"a b c d e f g", ""},
  };
  for (const Case& c : cases) {
    Tolvane run(c.arguments);
    CapturedStdout captured(dir_ / "stdout");
    run.Run();
    EXPECT_EQ(captured.Text(), std::string(BannerText()) + c.after_banner) << "\"" << c.arguments << "\"";
  }
}

TEST_F(MainFlowTest, OptionSpellingsGiveTheStartNumberAndTheTypeName) {
  test_support::WriteBytes((dir_ / "F").string(), "From a\r\nbody\r\n");
  const std::string converted = "Extrahiere EMAILS: \r\n.\r\nEs wurden 1 Mail-Dateien erzeugt!\r\n";
  const std::string unknown_type = "Unbekannter Dateityp!\r\n" + std::string(UsageText());
  struct Case {
    std::string arguments;
    std::string after_banner;
    const char* message_file;
  };
  // The start number is read only after -nr in any of its four case spellings; other first
  // switches leave it at 0 and the conversion still runs. A type word without -t, or the two
  // switches in reverse order, gives the unknown-type line followed by the usage.
  const Case cases[] = {
      {"-NR5 -TELM F", converted, "M0000005.msg"},
      {"-nR5 -Telm F", converted, "M0000005.msg"},
      {"-Nr5 -tElm F", converted, "M0000005.msg"},
      // No start-number check without one of those four beginnings: start number 0.
      {"-x7 -telm F", converted, "M0000000.msg"},
      {"- -telm F", converted, "M0000000.msg"},
      {"-n5 -telm F", converted, "M0000000.msg"},
      {"-nr5 -xelm F", unknown_type, nullptr},
      {"-nr5 elm F", unknown_type, nullptr},
      {"-telm -nr5 F", unknown_type, nullptr},
      // The profile switch is compared on its first five characters only.
      {"-tolvx P -NR5 -TELM F", converted, "X0000005.msg"},
  };
  // Message files are made in the current directory, so the test moves into dir_ and moves back at
  // the end. The three possible .msg files are removed before each case, so fs::exists sees only
  // that case's file.
  const fs::path start_directory = fs::current_path();
  fs::current_path(dir_);
  for (const Case& c : cases) {
    for (const char* name : {"M0000000.msg", "M0000005.msg", "X0000005.msg"}) fs::remove(dir_ / name);
    Tolvane run(c.arguments);
    CapturedStdout captured(dir_ / "stdout");
    run.Run();
    EXPECT_EQ(captured.Text(), std::string(BannerText()) + c.after_banner) << c.arguments;
    if (c.message_file) {
      EXPECT_TRUE(fs::exists(dir_ / c.message_file)) << c.arguments;
    }
  }
  fs::current_path(start_directory);
}

}  // namespace
}  // namespace tolvane
