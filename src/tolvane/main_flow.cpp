// The main flow: banner, the command-line form chosen by the argument count, its
// checks in order, the converter, the count line and the profile entry.
#include <array>
#include <string_view>

#include "platform/beep.h"
#include "platform/console.h"
#include "tolvane/arguments.h"
#include "tolvane/console_texts.h"
#include "tolvane/tolvane.h"

namespace tolvane {
namespace {

constexpr std::array<std::string_view, 6> kHelpWords{"-h", "-H", "-?", "h", "H", "?"};

struct Converter {
  std::string_view type_name;
  void (Tolvane::*procedure)();
};

constexpr std::array<Converter, 5> kConverters{{
    {"elm", &Tolvane::CUTMAILFILEELM},
    {"netscape", &Tolvane::CUTMAILFILENETSCAPE},
    {"eudora", &Tolvane::CUTMAILFILEEUDORA},
    {"pegasus", &Tolvane::CUTMAILFILEPEGASUS},
    {"exchange", &Tolvane::CUTMAILFILEEXCHANGE},
}};

}  // namespace

Tolvane::Tolvane(std::string_view argument_string) {
  SplitArguments split = SplitArgumentString(argument_string);
  if (split.cut_at_redirection) platform::Beep();
  arguments_ = std::move(split.arguments);
}

BoundedString Tolvane::Argument(std::size_t i) const {
  return i >= 1 && i <= arguments_.size() ? arguments_[i - 1] : BoundedString();
}

void Tolvane::Print(std::string_view text) { platform::ConsoleWrite(text); }

void Tolvane::PRINTINFO() { Print(BannerText()); }

void Tolvane::HILFE() { Print(UsageText()); }

void Tolvane::Run() {
  ICOUNT = 0;
  PRINTINFO();
  switch (ArgumentCount()) {
    case 0:
      HILFE();
      break;
    case 1:
      for (std::string_view word : kHelpWords) {
        if (Argument(1) == word) HILFE();
      }
      break;
    case 3:
      NormalForm();
      break;
    case 5:
      ProfileForm();
      break;
    default:
      break;
  }
}

bool Tolvane::IsStartNumberOption(const BoundedString& first_three) const {
  return first_three == "-nr" || first_three == "-NR" || first_three == "-nR" || first_three == "-Nr";
}

void Tolvane::NormalForm() {
  SZCHAR = "M";
  SZPARAMETER1 = Piece(Argument(1), 1, 1);
  if (!(SZPARAMETER1 == "-")) return;
  SZPARAMETER = Piece(Argument(1), 4, 251);
  SZPARAMETER1 = Piece(Argument(1), 1, 3);
  if (IsStartNumberOption(SZPARAMETER1)) NEUENUMMER();
  if (IOUTPUT == -1) {
    HILFE();
    return;
  }
  SZPARAMETER2 = Piece(Argument(2), 1, 1);
  if (SZPARAMETER2 == "-") {
    SZPARAMETER = Piece(Argument(2), 3, 251);
    SZPARAMETER2 = Piece(Argument(2), 1, 2);
    if (SZPARAMETER2 == "-t" || SZPARAMETER2 == "-T") DATEITYP();
  }
  FNINPUT = Argument(3);
  CHECKFORFILE(FNINPUT);
  if (IFILEEXIST == 0) {
    Print(MissingFolderLine(Argument(3).View()));
    return;
  }
  if (SZTYP.Empty()) {
    Print(kUnknownType);
    Print(kLineEnd);
    HILFE();
    return;
  }
  ClosingSteps();
}

void Tolvane::ProfileForm() {
  SZCHAR = "X";
  SZPARAMETER1 = Piece(Argument(1), 1, 5);
  if (!(SZPARAMETER1 == "-tolv")) return;
  SZPARAMETER2 = Piece(Argument(2), 1, 251);
  SZPARAMETER3 = Piece(Argument(3), 1, 1);
  if (!(SZPARAMETER3 == "-")) return;
  SZPARAMETER = Piece(Argument(3), 4, 251);
  SZPARAMETER3 = Piece(Argument(3), 1, 3);
  if (IsStartNumberOption(SZPARAMETER3)) NEUENUMMER();
  if (IOUTPUT == -1) {
    HILFE();
    return;
  }
  SZPARAMETER4 = Piece(Argument(4), 1, 1);
  if (SZPARAMETER4 == "-") {
    SZPARAMETER = Piece(Argument(4), 3, 251);
    SZPARAMETER4 = Piece(Argument(4), 1, 2);
    if (SZPARAMETER4 == "-t" || SZPARAMETER4 == "-T") DATEITYP();
  }
  FNINPUT = Argument(5);
  DIRSTR = DirectoryPart(FNINPUT);
  if (SZTYP.Empty()) {
    Print(kUnknownType);
    Print(kLineEnd);
    HILFE();
    return;
  }
  // A folder that is not there must not end in a count line and a stored number
  // as if the run had succeeded.
  CHECKFORFILE(FNINPUT);
  if (IFILEEXIST == 0) {
    Print(MissingFolderLine(Argument(5).View()));
    return;
  }
  if (!ClosingSteps()) return;
  WriteProfileEntry();
}

bool Tolvane::ClosingSteps() {
  folder_identity_ = platform::IdentityOf(FNINPUT.View());
  for (const Converter& converter : kConverters) {
    if (SZTYP == converter.type_name) (this->*converter.procedure)();
  }
  if (folder_not_opened_) {
    Print(MissingFolderLine(FNINPUT.View()));
    return false;
  }
  Print(kLineEnd);
  Print(CountLine(ICOUNT));
  return true;
}

void Tolvane::CUTMAILFILEPEGASUS() {}

void Tolvane::CHECKFORFILE(BoundedString file_name) {
  IFILEEXIST = 0;
  check_file_.Name(file_name);
  if (check_file_.OpenForReading() == 0) {
    IFILEEXIST = 1;
    check_file_.Close();
  }
}

}  // namespace tolvane
