// How the argument string becomes arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvane/arguments.h"

namespace tolvane {
namespace {

const std::vector<std::string>& Texts(const SplitArguments& split) { return split.arguments; }

TEST(Arguments, SplitAtBlanksWithoutQuoting) {
  struct Case {
    std::string argument_string;
    std::vector<std::string> arguments;
    bool cut;
  };
  // The cases show the splitting rules: one leading blank is skipped but a second one gives an
  // empty first argument (two blanks alone give one empty word), blanks between and after words
  // give nothing, a tab stays inside its word, quotes group nothing, and any of >, | or < ends the
  // splitting, drops the rest of the text and sets cut_at_redirection.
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

// Words of 255 and 300 characters both come back at full length, so the splitter itself cuts
// nothing to 255.
TEST(Arguments, LongArgumentsAreKeptWholeForTheRunToRefuse) {
  const std::string a255(255, 'a');
  const std::string b300(300, 'b');
  const SplitArguments split = SplitArgumentString(a255 + " " + b300 + " c");
  EXPECT_EQ(Texts(split), (std::vector<std::string>{a255, b300, "c"}));
}

}  // namespace
}  // namespace tolvane
