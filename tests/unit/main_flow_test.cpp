// The main flow where a whole run cannot reach it: a folder that passed the
// folder test but cannot be opened by the converter a moment later.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "tolvane/tolvane.h"

namespace tolvane {
namespace {

namespace fs = std::filesystem;

// Sends standard output to a file for the life of the object.
class CapturedStdout {
 public:
  explicit CapturedStdout(const fs::path& file) : file_(file) {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  ~CapturedStdout() { Restore(); }
  std::string Text() {
    Restore();
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
  }
  fs::path file_;
  int saved_ = -1;
};

class MainFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "mainflow.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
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
    fs::remove_all(dir_);
  }

  fs::path dir_;
  std::optional<std::string> saved_tmp_;
};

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

}  // namespace
}  // namespace tolvane
