// The argument string ends at its first "|", ">" or "<"; only the blank separates.
#include "tolvane/arguments.h"

namespace tolvane {

SplitArguments SplitArgumentString(std::string_view s) {
  SplitArguments result;
  if (const std::size_t cut = s.find_first_of("|><"); cut != std::string_view::npos) {
    result.cut_at_redirection = true;
    s = s.substr(0, cut);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  } else if (!s.empty() && s.back() == ' ') {
    s.remove_suffix(1);
  }
  if (s.empty()) return result;
  if (s.front() == ' ') s.remove_prefix(1);

  // The first argument begins right here, even on a blank or at the end.
  for (;;) {
    const std::size_t blank = s.find(' ');
    result.arguments.emplace_back(s.substr(0, blank));
    if (blank == std::string_view::npos) break;
    const std::size_t next = s.find_first_not_of(' ', blank);
    if (next == std::string_view::npos) break;
    s.remove_prefix(next);
  }
  return result;
}

}  // namespace tolvane
