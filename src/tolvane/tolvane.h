// The state of one run and the procedures that work on it. main() makes one
// object per run; each test makes a fresh one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"
#include "tolvane/bounded_string.h"
#include "tolvane/profile_entry.h"
#include "tolvane/text_file.h"

namespace tolvane {

class Tolvane {
 public:
  // Splits the argument string (a redirection character in it sounds the beep).
  explicit Tolvane(std::string_view argument_string);
  Tolvane(const Tolvane&) = delete;
  Tolvane& operator=(const Tolvane&) = delete;

  // The main flow, from the banner to the count line and the profile entry.
  // Failures propagate as platform::Failure to the frame in main().
  void Run();

  // The converter that SZTYP names, then the count line; false, after the
  // missing-folder line, when the converter could not open the folder.
  bool ClosingSteps();

  // Console texts.
  void PRINTINFO();
  void HILFE();

  // Start number and type word.
  void NEUENUMMER();
  void DATEITYP();

  // The folder test.
  void CHECKFORFILE(BoundedString file_name);

  // Converters.
  void CUTMAILFILEELM();
  void CUTMAILFILENETSCAPE();
  void CUTMAILFILEEUDORA();
  void CUTMAILFILEPEGASUS();
  void CUTMAILFILEEXCHANGE();
  void TRANSLATEMAILFILEEXCHANGE();

  // Message file naming and the scratch path.
  BoundedString MessageFileName(std::int32_t number) const;
  BoundedString ScratchPath() const;

  // The arguments, numbered from 1; empty past the last. Argument gives the
  // bounded string, WholeArgument the text as typed.
  std::size_t ArgumentCount() const { return arguments_.size(); }
  BoundedString Argument(std::size_t i) const;
  std::string_view WholeArgument(std::size_t i) const;

  // Module state, under the names the rest of the program uses.
  BoundedString SZCHAR;
  BoundedString SZPARAMETER;
  BoundedString SZPARAMETER1;
  BoundedString SZPARAMETER2;
  BoundedString SZPARAMETER3;
  BoundedString SZPARAMETER4;
  std::int32_t IOUTPUT = 0;
  std::int16_t IPARAMETER = 0;
  BoundedString SZTEMP;
  BoundedString SZTYP;
  BoundedString FNINPUT;
  std::int16_t IFILEEXIST = 0;
  BoundedString DIRSTR;
  std::uint64_t ICOUNT = 0;
  BoundedString SZINIDATEI;
  BoundedString SZOUTPUT;
  std::unique_ptr<ProfileObject> TOLVANEINI;

  // Converters' files and lines.
  TextFile FHINPUT;
  TextFile FHOUTPUT;
  BoundedString FNOUTPUT;
  BoundedString SZDUMMY1;
  BoundedString SZINPUT;
  BoundedString SZTEST;
  TextFile FHINP;
  TextFile FHOUT;
  BoundedString FNINP;
  BoundedString FNOUT;
  BoundedString SZDUMMY2;
  BoundedString SZINP;
  BoundedString SZSTR1;
  BoundedString SZOUT;

 private:
  void NormalForm();
  void ProfileForm();
  void WriteProfileEntry();
  bool StartNumberOption(const BoundedString& option, BoundedString& piece);
  void TypeOption(const BoundedString& option, BoundedString& piece);
  void UnknownType();
  bool FolderTestPasses(std::string_view folder_as_typed);
  void CutFromLineFolder(bool rewrite_start_line);
  void BeginScratchOutput();
  // `being_read`: a file that the message is read from, which must not be replaced either.
  void CreateMessageFile(TextFile& file, const platform::FileIdentity& being_read = {});
  void Print(std::string_view text);

  std::vector<std::string> arguments_;
  // Holds the folder open from the folder test until the converter has opened it
  // too, so that a FIFO's writer never finds itself without a reader.
  TextFile check_file_;
  // The folder, as the converter opened it, and the profile, when it exists at the
  // start: no file this run creates may replace either. The profile is held from
  // the start, so that a file made after another program has replaced it cannot
  // take over its identity and pass for it.
  platform::FileIdentity folder_identity_;
  platform::HeldFile profile_file_;
  // Set by a converter that could not open the folder.
  bool folder_not_opened_ = false;
};

}  // namespace tolvane
