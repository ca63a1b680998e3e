// Files over the system, where a failure of the system cannot be made with a
// file alone.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include "platform/files.h"
#include "support/test_directory.h"

namespace platform {
namespace {

TEST(InputFileTest, AFifoWaitTheSystemRefusesLeavesEveryReadRefused) {
  // poll() refuses more descriptors than the process may have open; with none
  // allowed, the wait for the FIFO's writer fails. The FIFO must then not read as
  // an empty folder.
  test_support::TestDirectory directory;
  const std::string fifo = (directory.path() / "box").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  InputFile folder;
  ASSERT_EQ(folder.Open(fifo), 0);
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const struct rlimit none = {0, saved.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  const bool waited = folder.WaitForWriter();
  setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_FALSE(waited);
  char byte;
  EXPECT_EQ(folder.Read(&byte, 1), -1);
}

}  // namespace
}  // namespace platform
