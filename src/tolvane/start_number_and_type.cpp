// The start-number check and the type-word check.
#include <array>
#include <string_view>
#include <utility>

#include "tolvane/tolvane.h"

namespace tolvane {
namespace {

// Reads a number the lenient way: blanks around it passed over, "-" for a negative
// value, "$" for hexadecimal digits, wrapping into 16 bits; anything else reads as 0.
std::int16_t ReadSixteenBitNumber(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0;
  text = text.substr(first, text.find_last_not_of(' ') - first + 1);

  bool negative = false;
  unsigned base = 10;
  if (text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  } else if (text.front() == '$') {
    base = 16;
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;

  std::uint16_t value = 0;
  for (char c : text) {
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else {
      return 0;
    }
    value = static_cast<std::uint16_t>(value * base + digit);
  }
  if (negative) value = static_cast<std::uint16_t>(0u - value);
  return static_cast<std::int16_t>(value);
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 15> kTypeWords{{
    {"netscape", "netscape"}, {"NETSCAPE", "netscape"}, {"Netscape", "netscape"},
    {"pegasus", "pegasus"},   {"PEGASUS", "pegasus"},   {"Pegasus", "pegasus"},
    {"elm", "elm"},           {"ELM", "elm"},           {"Elm", "elm"},
    {"eudora", "eudora"},     {"EUDORA", "eudora"},     {"Eudora", "eudora"},
    {"exchange", "exchange"}, {"EXCHANGE", "exchange"}, {"Exchange", "exchange"},
}};

}  // namespace

// Accepts exactly the plain decimal form of a 16-bit number: the text read as a
// number must write back as the same text.
void Tolvane::NEUENUMMER() {
  IOUTPUT = -1;
  IPARAMETER = ReadSixteenBitNumber(SZPARAMETER.View());
  SZTEMP = DecimalText(IPARAMETER);
  if (SZTEMP == SZPARAMETER) IOUTPUT = IPARAMETER;
}

void Tolvane::DATEITYP() {
  SZTYP.Clear();
  for (const auto& [word, type_name] : kTypeWords) {
    if (SZPARAMETER == word) SZTYP = type_name;
  }
}

}  // namespace tolvane
