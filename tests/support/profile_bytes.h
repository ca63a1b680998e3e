// Profile bytes for tests: the real profile files kept as fixtures, and the
// little-endian fields that files written by hand are made of.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "support/test_directory.h"

namespace test_support {

inline std::string ProfileFixture(const std::string& name) {
  return ReadBytes(std::filesystem::path(TOLVANE_FIXTURES) / "profiles" / name);
}

inline std::string U16(std::uint32_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)}; }
inline std::string U32(std::uint32_t v) { return U16(v & 0xFFFF) + U16(v >> 16); }

}  // namespace test_support
