// Splits the argument string into arguments at blanks, without quoting.
#pragma once

#include <string_view>
#include <vector>

#include "tolvane/bounded_string.h"

namespace tolvane {

struct SplitArguments {
  std::vector<BoundedString> arguments;  // each cut to its first 255 characters
  bool cut_at_redirection = false;       // a "|", ">" or "<" ended the string
};

SplitArguments SplitArgumentString(std::string_view argument_string);

}  // namespace tolvane
