// Splits the argument string into arguments at blanks, without quoting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

struct SplitArguments {
  // Whole: where an argument is read it becomes a bounded string, and a name
  // longer than that is refused rather than used cut.
  std::vector<std::string> arguments;
  bool cut_at_redirection = false;       // a "|", ">" or "<" ended the string
};

SplitArguments SplitArgumentString(std::string_view argument_string);

}  // namespace tolvane
