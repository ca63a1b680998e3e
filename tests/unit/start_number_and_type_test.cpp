// The start-number check and the type-word check.
#include <gtest/gtest.h>

#include <string>

#include "tolvane/tolvane.h"

namespace tolvane {
namespace {

TEST(StartNumber, AcceptsOnlyThePlainDecimalFormOfA16BitNumber) {
  struct Case {
    std::string text;
    std::int32_t ioutput;
  };
  // IOUTPUT becomes the number only for its plain decimal form within -32768..32767: no leading
  // zeros, no -0, no + or $, and no blanks. Every other text sets -1, the same value the valid
  // text "-1" gives, and replaces the 77 set before.
  const Case cases[] = {
      {"0", 0},          {"5", 5},         {"32767", 32767}, {"-2", -2},     {"-32768", -32768}, {"-1", -1},
      {"", -1},          {"00", -1},       {"007", -1},      {"-0", -1},     {"-007", -1},       {"+5", -1},
      {"$10", -1},       {"$", -1},        {"-", -1},        {"--5", -1},    {"32768", -1},      {"-32769", -1},
      {"65535", -1},     {"65536", -1},    {"70000", -1},    {"100000", -1}, {"1a", -1},         {"5x", -1},
      {"\t5", -1},       {" 5", -1},       {"5 ", -1},       {"$-5", -1},    {std::string(251, '9'), -1},
  };
  for (const Case& c : cases) {
    Tolvane run("");
    run.IOUTPUT = 77;
    run.SZPARAMETER = c.text;
    run.NEUENUMMER();
    EXPECT_EQ(run.IOUTPUT, c.ioutput) << "\"" << c.text << "\"";
  }
}

TEST(StartNumber, ReadsTheTextLenientlyBeforeComparing) {
  struct Case {
    std::string text;
    std::int16_t read_as;
  };
  // IPARAMETER shows the lenient read that comes first: $ reads hex, values outside 16 bits wrap
  // (70000 - 65536 = 4464), blanks around the number are allowed, and text it cannot read gives 0.
  // SZTEMP is that value in decimal, and every case of the test above fits IOUTPUT being set only
  // where the text equals SZTEMP.
  const Case cases[] = {
      {"$10", 16},    {"$fF", 255},        {"32768", -32768}, {"-32769", 32767}, {"65535", -1},
      {"70000", 4464}, {"100000", -31072}, {" 5 ", 5},        {"-007", -7},      {"$-5", 0},
      {"+5", 0},      {"\t5", 0},          {"  ", 0},         {"5 5", 0},
  };
  for (const Case& c : cases) {
    Tolvane run("");
    run.SZPARAMETER = c.text;
    run.NEUENUMMER();
    EXPECT_EQ(run.IPARAMETER, c.read_as) << "\"" << c.text << "\"";
    EXPECT_EQ(run.SZTEMP.Text(), std::to_string(c.read_as));
  }
}

TEST(TypeWord, AcceptsThreeSpellingsOfEachType) {
  struct Case {
    std::string word, type_name;
  };
  // Each type word is accepted all lower case, all upper case, or with only its first letter upper
  // case. Any other mix, extra or missing characters, or a leading blank sets SZTYP empty,
  // replacing the stale value.
  const Case cases[] = {
      {"elm", "elm"},           {"ELM", "elm"},           {"Elm", "elm"},
      {"netscape", "netscape"}, {"NETSCAPE", "netscape"}, {"Netscape", "netscape"},
      {"eudora", "eudora"},     {"EUDORA", "eudora"},     {"Eudora", "eudora"},
      {"exchange", "exchange"}, {"EXCHANGE", "exchange"}, {"Exchange", "exchange"},
      {"pegasus", "pegasus"},   {"PEGASUS", "pegasus"},   {"Pegasus", "pegasus"},
      {"eLm", ""},              {"ELm", ""},              {"NetScape", ""},
      {"", ""},                 {"elm2", ""},             {"exchanges", ""},
      {"elm.", ""},             {"exchang", ""},          {" elm", ""},
  };
  for (const Case& c : cases) {
    Tolvane run("");
    run.SZTYP = "stale";
    run.SZPARAMETER = c.word;
    run.DATEITYP();
    EXPECT_EQ(run.SZTYP.Text(), c.type_name) << "\"" << c.word << "\"";
  }
}

}  // namespace
}  // namespace tolvane
