// A 64-bit check value over a stream of bytes, the same however the stream is
// cut into pieces: what was written and what is read back must give the same
// value, or the bytes differ.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tolvane {

class ContentCheck {
 public:
  ContentCheck();
  void Add(const char* bytes, std::size_t n);
  std::uint64_t Value() const;

 private:
  static constexpr std::size_t kStripe = 32;
  void AddStripes(const char* bytes, std::size_t stripes);

  // Four lanes of eight bytes each take a stripe, so that their rounds overlap.
  std::array<std::uint64_t, 4> lanes_;
  std::array<char, kStripe> pending_{};
  std::size_t pending_length_ = 0;
  std::uint64_t total_ = 0;
};

}  // namespace tolvane
