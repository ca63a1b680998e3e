// Stores the next free message number under TOLVANE / XFILENUMBER.
#include "tolvane/profile_entry.h"

#include "platform/failure_frame.h"
#include "tolvane/console_texts.h"
#include "tolvane/tolvane.h"

namespace tolvane {

ProfileObject::ProfileObject(const BoundedString& file_name)
    : handle_(platform::PrfOpenProfile(file_name.View())) {
  if (!handle_) platform::RaiseFailure(kCannotOpenIni);
}

void ProfileObject::WriteString(const BoundedString& application, const BoundedString& key,
                                const BoundedString& text) {
  if (!platform::PrfWriteProfileString(*handle_, application.View(), key.View(), text.View())) {
    platform::RaiseFailure(kErrorDuringWrite);
  }
}

void Tolvane::WriteProfileEntry() {
  IOUTPUT = IOUTPUT + 1;
  SZOUTPUT = DecimalText(IOUTPUT);
  SZINIDATEI = SZPARAMETER2;
  // A name that did not fit is never used cut.
  if (WholeArgument(2).size() > SZINIDATEI.Length()) platform::RaiseFailure(kCannotOpenIni);
  TOLVANEINI = std::make_unique<ProfileObject>(SZINIDATEI);
  TOLVANEINI->WriteString("TOLVANE", "XFILENUMBER", SZOUTPUT);
}

}  // namespace tolvane
