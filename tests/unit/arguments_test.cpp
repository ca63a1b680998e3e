// How the argument string becomes arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvane/arguments.h"

namespace tolvane {
namespace {

std::vector<std::string> Texts(const SplitArguments& split) {
  std::vector<std::string> texts;
  for (const BoundedString& argument : split.arguments) texts.push_back(argument.Text());
  return texts;
}

TEST(Arguments, SplitAtBlanksWithoutQuoting) {
  struct Case {
    std::string argument_string;
    std::vector<std::string> arguments;
    bool cut;
  };
  const std::vector<Case> cases = {
      {"", {}, false},
      {" ", {}, false},
      {"  ", {""}, false},
      {"-nr0 -telm received", {"-nr0", "-telm", "received"}, false},
      {" -nr0 -telm received", {"-nr0", "-telm", "received"}, false},
      {"  -nr0 -telm received", {"", "-nr0", "-telm", "received"}, false},
      {"-nr0  -telm   received  ", {"-nr0", "-telm", "received"}, false},
      {"-nr0\t-telm x", {"-nr0\t-telm", "x"}, false},
      {"\"a b\" c", {"\"a", "b\"", "c"}, false},
      {"-nr0 -telm a>b", {"-nr0", "-telm", "a"}, true},
      {"-nr0 -telm  |x", {"-nr0", "-telm"}, true},
      {"<x", {}, true},
      {"a <b", {"a"}, true},
  };
  for (const Case& c : cases) {
    const SplitArguments split = SplitArgumentString(c.argument_string);
    EXPECT_EQ(Texts(split), c.arguments) << "\"" << c.argument_string << "\"";
    EXPECT_EQ(split.cut_at_redirection, c.cut) << "\"" << c.argument_string << "\"";
  }
}

TEST(Arguments, LongArgumentsKeepTheirFirst255Characters) {
  const std::string a255(255, 'a');
  const std::string b300(300, 'b');
  const SplitArguments split = SplitArgumentString(a255 + " " + b300 + " c");
  EXPECT_EQ(Texts(split), (std::vector<std::string>{a255, std::string(255, 'b'), "c"}));
}

}  // namespace
}  // namespace tolvane
