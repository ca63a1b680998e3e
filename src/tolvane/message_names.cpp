// Message file names (prefix letter, seven-character number, ".msg") and the
// scratch path.
#include "platform/environment.h"
#include "platform/failure_frame.h"
#include "tolvane/console_texts.h"
#include "tolvane/tolvane.h"

namespace tolvane {

// For a negative number the zeros stand in front of the minus sign: M00000-5.msg.
BoundedString Tolvane::MessageFileName(std::int32_t number) const {
  const BoundedString digits = DecimalText(number);
  // Eight characters would not fit the name; stop rather than build a wrong one.
  if (digits.Length() > 7) platform::RaiseFailure(kMessageNumberOutOfRange);
  BoundedString name = SZCHAR;
  name += std::string_view("0000000", 7 - digits.Length());
  name += digits.View();
  name += ".msg";
  // A name cut to 255 characters would be another file's.
  if (DIRSTR.Length() + name.Length() > BoundedString::kCapacity) platform::RaiseFailure(kFileNameTooLong);
  return DIRSTR + name.View();
}

BoundedString Tolvane::ScratchPath() const {
  const std::string tmp = platform::EnvironmentValue("TMP");
  constexpr std::string_view kScratchName = "\\dummy";
  if (tmp.size() + kScratchName.size() > BoundedString::kCapacity) platform::RaiseFailure(kFileNameTooLong);
  return BoundedString(tmp) + kScratchName;
}

// The scratch file becomes the current output, empty.
void Tolvane::BeginScratchOutput() {
  SZDUMMY1 = ScratchPath();
  FNOUTPUT = SZDUMMY1;
  FHOUTPUT.Name(FNOUTPUT);
  FHOUTPUT.CreateOrReplace({.protect = {folder_identity_, profile_file_.Identity()}, .is_private = true});
}

void Tolvane::CreateMessageFile(TextFile& file, const platform::FileIdentity& being_read) {
  file.CreateOrReplace({.protect = {folder_identity_, profile_file_.Identity(), being_read}, .is_private = false});
}

}  // namespace tolvane
