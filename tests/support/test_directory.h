// A fresh directory for one test, removed afterwards, and whole-file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

namespace test_support {

// Each instance makes its own new directory under the system temporary directory and removes it,
// with everything inside, when it goes.
class TestDirectory {
 public:
  TestDirectory() {
    // mkdtemp replaces the trailing XXXXXX in this buffer, so afterwards `pattern` holds the name
    // it made.
    std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-test.XXXXXX").string();
    // A failure is recorded, but construction still goes on.
    if (mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "no temporary directory";
    path_ = pattern;
  }
  ~TestDirectory() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  // Copies are deleted: each copy would remove the same directory.
  TestDirectory(const TestDirectory&) = delete;
  TestDirectory& operator=(const TestDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The names of the entries in a directory.
inline std::set<std::string> Names(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened fails the expectation and yields an empty string.
  EXPECT_TRUE(in) << path;
  return {std::istreambuf_iterator<char>(in), {}};
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Checked after the write, so both a failed open and a failed write are reported.
  EXPECT_TRUE(out.good()) << path;
}

}  // namespace test_support
