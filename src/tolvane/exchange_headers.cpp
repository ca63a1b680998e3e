// Turns one Exchange chunk into a message file: of its first four lines, those
// with a German label get the English one and the others are left out; the rest
// is copied unchanged.
#include <array>
#include <string_view>

#include "platform/failure_frame.h"
#include "tolvane/console_texts.h"
#include "tolvane/tolvane.h"

namespace tolvane {
namespace {

struct Label {
  std::string_view german;
  std::string_view english;
};

constexpr std::array<Label, 4> kLabels{{
    {"An: ", "To: "},
    {"Von: ", "From: "},
    {"Betreff: ", "Subject: "},
    {"Gesendet: ", "Date: "},
}};

// The rest behind a label keeps at most this many characters, whatever the label.
constexpr int kRestLimit = 249;

}  // namespace

void Tolvane::TRANSLATEMAILFILEEXCHANGE() {
  SZDUMMY2 = ScratchPath();
  FNINP = SZDUMMY2;
  FNOUT = MessageFileName(IOUTPUT);
  FHOUT.Name(FNOUT);
  FHINP.Name(FNINP);
  // The chunk is read back from the scratch file that the splitter still holds;
  // failing that, the message would be lost without a word.
  if (FHINP.OpenForReading() != 0) platform::RaiseFailure(kInOutError);
  // The chunk is read from the scratch file: a message file that is the scratch
  // file under another name would cut it before it is read.
  CreateMessageFile(FHOUT, FHOUTPUT.CreatedFileIdentity());
  for (std::int16_t pass = 1; pass <= 4; ++pass) {
    SZOUT.Clear();
    FHINP.ReadLine(SZINP);
    for (const Label& label : kLabels) {
      const int n = static_cast<int>(label.german.size());
      SZSTR1 = Piece(SZINP, 1, n);
      if (SZSTR1 == label.german) SZOUT = BoundedString(label.english) + Piece(SZINP, n + 1, kRestLimit).View();
    }
    if (!SZOUT.Empty()) FHOUT.WriteLine(SZOUT);
  }
  FHINP.CopyRestReadBack(FHOUT);
  while (!FHINP.EndOfData()) {
    FHINP.ReadLine(SZINP);
    FHOUT.WriteLine(SZINP);
  }
  FHINP.Close();
  FHOUT.Close();
}

}  // namespace tolvane
