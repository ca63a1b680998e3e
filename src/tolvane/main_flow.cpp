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
  // The header translation reads back the chunk that the Exchange splitter has
  // just written to the scratch file.
  FHINP.ReadsBackFrom(FHOUTPUT);
  // A FIFO folder is waited for once, by the converter, on the folder test's
  // earlier open of it: a writer that came and went in between still counts.
  FHINPUT.WaitsForWriterSince(check_file_);
  SplitArguments split = SplitArgumentString(argument_string);
  if (split.cut_at_redirection) platform::Beep();
  arguments_ = std::move(split.arguments);
}

BoundedString Tolvane::Argument(std::size_t i) const { return BoundedString(WholeArgument(i)); }

std::string_view Tolvane::WholeArgument(std::size_t i) const {
  return i >= 1 && i <= arguments_.size() ? std::string_view(arguments_[i - 1]) : std::string_view();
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

// The start-number option; false when the run ends here (no "-" in front, or a
// start number that is not accepted).
bool Tolvane::StartNumberOption(const BoundedString& option, BoundedString& piece) {
  piece = Piece(option, 1, 1);
  if (!(piece == "-")) return false;
  SZPARAMETER = Piece(option, 4, 251);
  piece = Piece(option, 1, 3);
  if (piece == "-nr" || piece == "-NR" || piece == "-nR" || piece == "-Nr") NEUENUMMER();
  if (IOUTPUT == -1) {
    HILFE();
    return false;
  }
  return true;
}

void Tolvane::TypeOption(const BoundedString& option, BoundedString& piece) {
  piece = Piece(option, 1, 1);
  if (!(piece == "-")) return;
  SZPARAMETER = Piece(option, 3, 251);
  piece = Piece(option, 1, 2);
  if (piece == "-t" || piece == "-T") DATEITYP();
}

// The folder test; the missing-folder line when it fails. A name too long for
// FNINPUT would stand for another file once cut, so it counts as one that does
// not open.
bool Tolvane::FolderTestPasses(std::string_view folder_as_typed) {
  if (folder_as_typed.size() > BoundedString::kCapacity) {
    IFILEEXIST = 0;
  } else {
    CHECKFORFILE(FNINPUT);
  }
  if (IFILEEXIST == 0) Print(MissingFolderLine(folder_as_typed));
  return IFILEEXIST == 1;
}

void Tolvane::UnknownType() {
  Print(kUnknownType);
  Print(kLineEnd);
  HILFE();
}

void Tolvane::NormalForm() {
  SZCHAR = "M";
  if (!StartNumberOption(Argument(1), SZPARAMETER1)) return;
  TypeOption(Argument(2), SZPARAMETER2);
  FNINPUT = Argument(3);
  if (!FolderTestPasses(WholeArgument(3))) return;
  if (SZTYP.Empty()) {
    UnknownType();
    return;
  }
  ClosingSteps();
}

void Tolvane::ProfileForm() {
  SZCHAR = "X";
  SZPARAMETER1 = Piece(Argument(1), 1, 5);
  if (!(SZPARAMETER1 == "-tolv")) return;
  SZPARAMETER2 = Piece(Argument(2), 1, 251);
  // Taken from the whole name: one too long to be used is still a file this run
  // must not replace.
  profile_file_.Hold(WholeArgument(2));
  if (!StartNumberOption(Argument(3), SZPARAMETER3)) return;
  TypeOption(Argument(4), SZPARAMETER4);
  FNINPUT = Argument(5);
  DIRSTR = DirectoryPart(FNINPUT);
  if (SZTYP.Empty()) {
    UnknownType();
    return;
  }
  // A folder that is not there must not end in a count line and a stored number
  // as if the run had succeeded.
  if (!FolderTestPasses(WholeArgument(5))) return;
  if (!ClosingSteps()) return;
  WriteProfileEntry();
}

bool Tolvane::ClosingSteps() {
  for (const Converter& converter : kConverters) {
    if (SZTYP == converter.type_name) (this->*converter.procedure)();
  }
  FHOUTPUT.ReleaseKeptFile();
  check_file_.Close();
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
  check_file_.Close();
  check_file_.Name(file_name);
  // Not closed until the converter has opened the folder too (ClosingSteps).
  if (check_file_.OpenForReading() == 0) IFILEEXIST = 1;
}

}  // namespace tolvane
