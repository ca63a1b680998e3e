// Cuts an Exchange text export at its separator lines (ten dashes at the start)
// into chunks; each chunk passes through the scratch file to become one message.
#include "tolvane/console_texts.h"
#include "tolvane/tolvane.h"

namespace tolvane {

void Tolvane::CUTMAILFILEEXCHANGE() {
  FHINPUT.Name(FNINPUT);
  if (FHINPUT.OpenForReading() != 0) {
    folder_not_opened_ = true;
    return;
  }
  folder_identity_ = FHINPUT.OpenedFileIdentity();
  Print(kExtracting);
  Print(kLineEnd);
  BeginScratchOutput();
  ICOUNT = ICOUNT + 1;
  Print(kProgressDot);
  while (!FHINPUT.EndOfData()) {
    FHINPUT.ReadLine(SZINPUT);
    SZTEST = Piece(SZINPUT, 1, 10);
    if (SZTEST == "----------") {
      FHOUTPUT.Close();
      TRANSLATEMAILFILEEXCHANGE();
      Print(kProgressDot);
      BeginScratchOutput();
      IOUTPUT = IOUTPUT + 1;
      ICOUNT = ICOUNT + 1;
    } else {
      FHOUTPUT.WriteLine(SZINPUT);
    }
  }
  FHINPUT.Close();
  FHOUTPUT.Close();
  TRANSLATEMAILFILEEXCHANGE();
}

}  // namespace tolvane
