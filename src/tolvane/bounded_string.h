// The string that holds every text value of the program: 0 to 255 bytes of any
// value, cut to its first 255 bytes on assignment and concatenation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace tolvane {

class BoundedString {
 public:
  static constexpr std::size_t kCapacity = 255;

  BoundedString() = default;
  BoundedString(std::string_view text) { Assign(text); }  // NOLINT: cuts like an assignment
  BoundedString(const char* text) : BoundedString(std::string_view(text)) {}
  BoundedString(const std::string& text) : BoundedString(std::string_view(text)) {}

  // Copies only the bytes in use: lines are copied on every step of a conversion.
  BoundedString(const BoundedString& other) : length_(other.length_) { std::memcpy(data_, other.data_, length_); }
  BoundedString& operator=(const BoundedString& other) {
    length_ = other.length_;
    std::memmove(data_, other.data_, length_);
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

  // For the line reader, which fills the string in place.
  char* Buffer() { return data_; }
  void SetLength(std::size_t length) { length_ = static_cast<std::uint8_t>(length); }

 private:
  char data_[kCapacity];  // only the first length_ bytes are meaningful
  std::uint8_t length_ = 0;
};

// The characters of s from position p (the first is 1), at most n of them.
BoundedString Piece(const BoundedString& s, int p, int n);

// Everything of the path up to and including its last "\", "/" or ":"; a "/" there
// is given as "\". Empty when the path has none of them.
BoundedString DirectoryPart(const BoundedString& path);

// A 32-bit number as plain decimal text.
BoundedString DecimalText(std::int64_t number);

}  // namespace tolvane
