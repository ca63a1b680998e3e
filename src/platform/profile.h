// The two OS/2 profile services the program needs, over binary ".INI" files.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace platform {

// A file as it was read: which file, and what shows a change of its content
// without reading it again.
struct FileVersion {
  FileIdentity file;
  ContentStamp content;
  bool operator==(const FileVersion&) const = default;
};

// An open profile: the directory that holds the file the system's open of the
// name reached, and the file's name in it, so that a link changed later cannot
// redirect the write; and the file as it was read, so that a change made by
// another program since is found (all but one made in the moment between the
// last look and the rename; there is no lock between programs).
class Profile {
 public:
  // Takes over the directory descriptor.
  Profile(int directory, std::string file_name, FileVersion version, std::string bytes)
      : directory_(directory),
        file_name_(std::move(file_name)),
        version_(version),
        bytes_(std::move(bytes)) {}
  Profile(const Profile&) = delete;
  Profile& operator=(const Profile&) = delete;
  ~Profile();

  int directory() const { return directory_; }
  const std::string& file_name() const { return file_name_; }
  // Of the file last read or written; an empty identity while the profile has not been created yet.
  const FileVersion& version() const { return version_; }
  const std::string& bytes() const { return bytes_; }
  void SetWritten(const FileVersion& version, std::string bytes) {
    version_ = version;
    bytes_ = std::move(bytes);
  }

  // Runs once the new file is on disk, right before the old one is checked for
  // the last time: the one moment at which a test can change the profile as
  // another program would while a write is under way.
  std::function<void()> before_replace;

 private:
  int directory_;
  std::string file_name_;
  FileVersion version_;
  std::string bytes_;
};

// Opens the named profile ("\" separators) as any open of the name does, links
// followed by the system; whatever it refuses gives null. A missing file is not
// created here: the first write creates it whole. Also null when the file is not
// a valid profile or grants no write permission at all, when the name is a
// symbolic link to nothing, or when a missing file's directory is not there or
// not writable; such a file is left untouched.
std::unique_ptr<Profile> PrfOpenProfile(std::string_view name);

// Stores text plus a NUL under application/key, replacing the file as a whole
// (creating it, when it was missing at open). Returns false on any failure,
// leaving the file as it was: also when another file has taken its name, or the
// file has been changed in place, since it was read, or when a missing profile
// has appeared meanwhile.
bool PrfWriteProfileString(Profile& profile, std::string_view application, std::string_view key,
                           std::string_view text);

}  // namespace platform
