// The two OS/2 profile services the program needs, over binary ".INI" files.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform {

// An open profile: the one file that was checked at open, by its name with every
// symbolic link resolved, so that a link changed later cannot redirect the write.
class Profile {
 public:
  Profile(std::string host_path, FileIdentity file) : host_path_(std::move(host_path)), file_(file) {}
  const std::string& host_path() const { return host_path_; }
  // The file last read or written; empty while the profile has not been created yet.
  const FileIdentity& file() const { return file_; }
  void set_file(const FileIdentity& file) { file_ = file; }

 private:
  std::string host_path_;
  FileIdentity file_;
};

// Opens the named profile ("\" separators). A missing file is not created here:
// the first write creates it whole. Returns null when the file cannot be read, is
// not a valid profile or grants no write permission at all, when the name is a
// symbolic link to nothing, or when a missing file's directory is not there or
// not writable; such a file is left untouched.
std::unique_ptr<Profile> PrfOpenProfile(std::string_view name);

// Stores text plus a NUL under application/key, replacing the file as a whole
// (creating it, when it was missing at open). Returns false on any failure,
// leaving the file as it was: also when another file has taken its name since it
// was checked, or when a missing profile has appeared meanwhile.
bool PrfWriteProfileString(Profile& profile, std::string_view application, std::string_view key,
                           std::string_view text);

}  // namespace platform
