// The error report's exact bytes.
#include <gtest/gtest.h>

#include <string>

#include "tolvane/console_texts.h"

namespace tolvane {
namespace {

// The address follows " at $" as eight upper-case hex digits with leading zeros, and each of the
// two lines ends in CR LF.
TEST(ErrorReport, AddressInEightUpperCaseHexDigits) {
  EXPECT_EQ(ErrorReport({"File not found (EFileNotFound)", 0x0001A2BF}),
            "Exception occured: File not found (EFileNotFound) at $0001A2BF\r\nProgram is terminated.\r\n");
  EXPECT_EQ(ErrorReport({"Cannot open ini-file.", 0xFFFFFFFF}),
            "Exception occured: Cannot open ini-file. at $FFFFFFFF\r\nProgram is terminated.\r\n");
}

TEST(ErrorReport, NoAddressLeavesOutTheAtPart) {
  EXPECT_EQ(ErrorReport({"Access violation", 0}), "Exception occured: Access violation\r\nProgram is terminated.\r\n");
}

// The 19-character prefix "Exception occured: " plus 236 m's fill the 255-character limit, so the
// rest of the message and the whole second line are dropped; the closing CR LF is added after the
// cut, which gives a size of 257.
TEST(ErrorReport, IsCutAt255CharactersBeforeItsLastLineEnd) {
  const std::string report = ErrorReport({std::string(255, 'm'), 0x10});
  EXPECT_EQ(report.size(), 257u);
  EXPECT_EQ(report, "Exception occured: " + std::string(236, 'm') + "\r\n");
}

}  // namespace
}  // namespace tolvane
