// Splits a From-line folder (Elm, Netscape, Eudora) into numbered message files:
// every line whose first five characters are "From " begins the next message.
#include "tolvane/console_texts.h"
#include "tolvane/tolvane.h"

namespace tolvane {

void Tolvane::CUTMAILFILEELM() { CutFromLineFolder(true); }

void Tolvane::CUTMAILFILENETSCAPE() { CutFromLineFolder(false); }

void Tolvane::CUTMAILFILEEUDORA() { CutFromLineFolder(false); }

// Text before the first message goes to the scratch file, which is erased when
// the first message begins.
void Tolvane::CutFromLineFolder(bool rewrite_start_line) {
  std::int16_t first_message = 1;
  // The folder is opened before the scratch file is made, so that what the run
  // must never replace is the very file it reads; a folder that does not open
  // still leaves the scratch file made, and empty.
  FHINPUT.Name(FNINPUT);
  const int folder_error = FHINPUT.OpenForReading();
  if (folder_error == 0) folder_identity_ = FHINPUT.OpenedFileIdentity();
  BeginScratchOutput();
  if (folder_error != 0) {
    FHOUTPUT.Close();
    folder_not_opened_ = true;
    return;
  }
  Print(kExtracting);
  Print(kLineEnd);
  IOUTPUT = IOUTPUT - 1;
  while (!FHINPUT.EndOfData()) {
    FHINPUT.ReadLine(SZINPUT);
    SZTEST = Piece(SZINPUT, 1, 5);
    if (SZTEST == "From ") {
      if (rewrite_start_line) SZINPUT = BoundedString("From: ") + Piece(SZINPUT, 6, 249).View();
      FHOUTPUT.Close();
      if (first_message == 1) {
        FHOUTPUT.Erase();
        first_message = 0;
      }
      IOUTPUT = IOUTPUT + 1;
      FNOUTPUT = MessageFileName(IOUTPUT);
      FHOUTPUT.Name(FNOUTPUT);
      ICOUNT = ICOUNT + 1;
      Print(kProgressDot);
      CreateMessageFile(FHOUTPUT);
    }
    FHOUTPUT.WriteLine(SZINPUT);
  }
  FHOUTPUT.Close();
  FHINPUT.Close();
}

}  // namespace tolvane
