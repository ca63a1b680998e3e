// The string that holds every text value of the program: 0 to 255 bytes of any
// value, cut to its first 255 bytes on assignment and concatenation.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tolvane {

// The room a BoundedString, and a block that receives its bytes, keep behind
// their last byte, so that lines move sixteen bytes at a time without a partial
// move at their end.
inline constexpr std::size_t kWideMoveSlack = 16;

// Copies n bytes sixteen at a time; up to 15 bytes behind n are read and
// written, so both sides need kWideMoveSlack bytes of room there.
inline void CopyWide(char* to, const char* from, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 16) std::memcpy(to + i, from + i, 16);
}

class BoundedString {
 public:
  static constexpr std::size_t kCapacity = 255;

  BoundedString() = default;
  BoundedString(std::string_view text) { Assign(text); }  // NOLINT: cuts like an assignment
  BoundedString(const char* text) : BoundedString(std::string_view(text)) {}
  BoundedString(const std::string& text) : BoundedString(std::string_view(text)) {}

  // Copies only the bytes in use: lines are copied on every step of a conversion.
  BoundedString(const BoundedString& other) : length_(other.length_) { CopyWide(data_, other.data_, length_); }
  BoundedString& operator=(const BoundedString& other) {
    if (this != &other) {
      length_ = other.length_;
      CopyWide(data_, other.data_, length_);
    }
    return *this;
  }

  void Assign(std::string_view text);
  void Clear() { length_ = 0; }

  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  std::string_view View() const { return {data_, length_}; }
  std::string Text() const { return std::string(View()); }

  // Appends as much of the text as fits.
  BoundedString& operator+=(std::string_view text);
  friend BoundedString operator+(BoundedString left, std::string_view right) { return left += right; }

  // Same length and the same byte at every position.
  friend bool operator==(const BoundedString& a, const BoundedString& b) { return a.View() == b.View(); }
  friend bool operator==(const BoundedString& a, std::string_view b) { return a.View() == b; }
  friend bool operator==(const BoundedString& a, const char* b) { return a.View() == std::string_view(b); }

  // For the line reader, which fills the string in place; kCapacity +
  // kWideMoveSlack bytes may be written.
  char* Buffer() { return data_; }
  void SetLength(std::size_t length) { length_ = static_cast<std::uint8_t>(length); }

 private:
  char data_[kCapacity + kWideMoveSlack];  // only the first length_ bytes are meaningful
  std::uint8_t length_ = 0;
};

// The characters of s from position p (the first is 1), at most n of them.
// Inline: it runs on every line of a conversion.
inline BoundedString Piece(const BoundedString& s, int p, int n) {
  BoundedString piece;
  if (n < 1) return piece;
  const std::size_t start = p < 1 ? 0 : static_cast<std::size_t>(p) - 1;
  if (start >= s.Length()) return piece;
  piece.SetLength(std::min(s.Length() - start, static_cast<std::size_t>(n)));
  CopyWide(piece.Buffer(), s.View().data() + start, piece.Length());
  return piece;
}

// Everything of the path up to and including its last "\", "/" or ":"; a "/" there
// is given as "\". Empty when the path has none of them.
BoundedString DirectoryPart(const BoundedString& path);

// A 32-bit number as plain decimal text.
BoundedString DecimalText(std::int64_t number);

}  // namespace tolvane
