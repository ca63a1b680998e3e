// Piece, concatenation, comparison and the directory part of a path.
#include <gtest/gtest.h>

#include <string>

#include "tolvane/bounded_string.h"

namespace tolvane {
namespace {

// Construction and + both keep only the first 255 characters: "From: " is 6, so 249 y's fill it
// exactly and the trailing z is the character dropped, leaving y last. An embedded NUL byte counts
// toward the length, as the 3-byte "a\0b" shows.
TEST(BoundedString, AssignmentAndConcatenationCutAt255) {
  EXPECT_EQ(BoundedString(std::string(300, 'x')).Length(), 255u);
  EXPECT_EQ((BoundedString("From: ") + std::string(249, 'y')).Length(), 255u);
  BoundedString cut = BoundedString("From: ") + (std::string(249, 'y') + "z");
  EXPECT_EQ(cut.Length(), 255u);
  EXPECT_EQ(cut.View().back(), 'y');
  EXPECT_EQ(BoundedString(std::string("a\0b", 3)).Length(), 3u);
}

// Equality is exact in case and in trailing blanks, and an empty text equals a default-made one.
TEST(BoundedString, ComparisonIsExact) {
  EXPECT_FALSE(BoundedString("elm") == "ELM");
  EXPECT_FALSE(BoundedString("elm") == "elm ");
  EXPECT_TRUE(BoundedString("") == BoundedString());
  EXPECT_TRUE(BoundedString("elm") == "elm");
}

// Piece takes n characters from 1-based position p: position 6 in "From abc" is the a, and a count
// of 249 stops at the end, giving "abc". A position below 1 counts as 1, while a position past the
// end or a count of 0 or less gives an empty piece.
TEST(BoundedString, Piece) {
  struct Case {
    std::string s;
    int p, n;
    std::string piece;
  };
  const Case cases[] = {
      {"From abc", 6, 249, "abc"}, {"abc", 4, 5, ""},  {"abc", 0, 2, "ab"}, {"abc", -3, 1, "a"},
      {"abc", 2, 0, ""},           {"abc", 2, -1, ""}, {"abc", 3, 9, "c"},  {"", 1, 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Piece(BoundedString(c.s), c.p, c.n).Text(), c.piece) << c.s << " " << c.p << " " << c.n;
  }
}

// The directory part runs up to the last slash, backslash or colon. A kept final slash comes back
// as a backslash, so "D:/mail/in" gives "D:/mail\" with its earlier slash left alone, and a name
// with none of these gives an empty part.
TEST(BoundedString, DirectoryPart) {
  struct Case {
    std::string path, directory;
  };
  const Case cases[] = {
      {"D:\\mail\\in.txt", "D:\\mail\\"}, {"D:/mail/in", "D:/mail\\"}, {"D:in", "D:"},
      {"\\in", "\\"},                      {"in", ""},                   {"/srv/mail/box", "/srv/mail\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(DirectoryPart(BoundedString(c.path)).Text(), c.directory) << c.path;
}

}  // namespace
}  // namespace tolvane
