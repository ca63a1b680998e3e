// Message file names and the scratch path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tolvane/console_texts.h"
#include "tolvane/tolvane.h"

namespace tolvane {
namespace {

TEST(MessageFileName, PadsTheNumberToSevenCharacters) {
  struct Case {
    std::int32_t number;
    std::string normal, profile;
  };
  // The number is right-aligned in seven characters with zeros on the left, even before a minus
  // sign, so -5 gives 00000-5. With SZCHAR X and DIRSTR set, the name starts with DIRSTR.
  const Case cases[] = {
      {0, "M0000000.msg", "D:\\mail\\X0000000.msg"},
      {42, "M0000042.msg", "D:\\mail\\X0000042.msg"},
      {1234567, "M1234567.msg", "D:\\mail\\X1234567.msg"},
      {9999999, "M9999999.msg", "D:\\mail\\X9999999.msg"},
      {-5, "M00000-5.msg", "D:\\mail\\X00000-5.msg"},
      {-32768, "M0-32768.msg", "D:\\mail\\X0-32768.msg"},
      {-999999, "M-999999.msg", "D:\\mail\\X-999999.msg"},
  };
  for (const Case& c : cases) {
    Tolvane run("");
    run.SZCHAR = "M";
    EXPECT_EQ(run.MessageFileName(c.number).Text(), c.normal);
    run.SZCHAR = "X";
    run.DIRSTR = "D:\\mail\\";
    EXPECT_EQ(run.MessageFileName(c.number).Text(), c.profile);
  }
}

// 243 d's plus the 12 characters of X0000007.msg make exactly 255. One more d makes 256, and
// instead of a cut name MessageFileName throws kFileNameTooLong with a nonzero address.
TEST(MessageFileName, ANameLongerThan255CharactersIsNeverUsedCut) {
  Tolvane run("");
  run.SZCHAR = "X";
  run.DIRSTR = std::string(243, 'd');
  EXPECT_EQ(run.MessageFileName(7).Text(), std::string(243, 'd') + "X0000007.msg");
  run.DIRSTR = std::string(244, 'd');
  try {
    run.MessageFileName(7);
    ADD_FAILURE() << "a name of 256 characters was given";
  } catch (const platform::Failure& failure) {
    EXPECT_EQ(failure.message, kFileNameTooLong);
    EXPECT_NE(failure.address, 0u);
  }
}

// 10000000 and -1000000 each need eight characters, and both throw kMessageNumberOutOfRange rather
// than give a longer name.
TEST(MessageFileName, ANumberOfEightCharactersEndsTheRun) {
  for (std::int32_t number : {10000000, -1000000}) {
    Tolvane run("");
    run.SZCHAR = "M";
    try {
      run.MessageFileName(number);
      ADD_FAILURE() << number << " gave a name";
    } catch (const platform::Failure& failure) {
      EXPECT_EQ(failure.message, kMessageNumberOutOfRange);
      EXPECT_NE(failure.address, 0u);
    }
  }
}

TEST(ScratchPath, IsTmpFollowedByBackslashDummy) {
  struct Case {
    const char* tmp;  // nullptr: not set
    std::string path;
  };
  // \dummy is appended with no check for an existing trailing separator, so "C:\TMP\" gives a
  // doubled backslash; an unset or empty TMP gives "\dummy" alone.
  const Case cases[] = {
      {nullptr, "\\dummy"}, {"", "\\dummy"}, {"C:\\TMP", "C:\\TMP\\dummy"},
      {"C:\\TMP\\", "C:\\TMP\\\\dummy"}, {"C:\\", "C:\\\\dummy"}, {"/var/tmp/", "/var/tmp/\\dummy"},
  };
  // setenv changes the environment of the whole process, so TMP is saved here and put back, or
  // unset again, at the end.
  const char* saved = std::getenv("TMP");
  const std::string saved_value = saved ? saved : "";
  for (const Case& c : cases) {
    if (c.tmp) {
      setenv("TMP", c.tmp, 1);
    } else {
      unsetenv("TMP");
    }
    EXPECT_EQ(Tolvane("").ScratchPath().Text(), c.path);
  }
  // "\dummy" takes six of the 255 characters; a longer path is never used cut.
  setenv("TMP", std::string(249, 't').c_str(), 1);
  EXPECT_EQ(Tolvane("").ScratchPath().Text(), std::string(249, 't') + "\\dummy");
  // With 250 t's the path would be 256 characters, one over the limit, so it throws
  // kFileNameTooLong; 300 fails in the same way.
  for (std::size_t length : {250u, 300u}) {
    setenv("TMP", std::string(length, 't').c_str(), 1);
    try {
      Tolvane("").ScratchPath();
      ADD_FAILURE() << "TMP of " << length << " characters gave a path";
    } catch (const platform::Failure& failure) {
      EXPECT_EQ(failure.message, kFileNameTooLong);
    }
  }
  if (saved) {
    setenv("TMP", saved_value.c_str(), 1);
  } else {
    unsetenv("TMP");
  }
}

}  // namespace
}  // namespace tolvane
