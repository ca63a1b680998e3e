// The line rules, step by step: collect the line, then drop the rest of an
// over-long line and one line end.
#include "tolvane/line_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tolvane {
namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr char kCtrlZ = '\x1a';

bool IsLineByte(char c) { return c == kCR || c == kLF || c == kCtrlZ; }

// Copies a run out of a block that may end right behind it, so nothing past n is
// read: a short run (the usual tail of a line) in a few overlapping moves rather
// than a library call.
void CopyRun(char* to, const char* from, std::size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

#if defined(__SSE2__)
// Bit i is set where p[i] is CR, LF or Ctrl-Z.
inline int LineByteMask16(const char* p) {
  using Bytes16 = char __attribute__((vector_size(16)));
  Bytes16 bytes;
  std::memcpy(&bytes, p, 16);
  const auto hits = (bytes == Bytes16{} + kCR) | (bytes == Bytes16{} + kLF) | (bytes == Bytes16{} + kCtrlZ);
  return __builtin_ia32_pmovmskb128(reinterpret_cast<const Bytes16&>(hits));
}
#endif

// The first CR, LF or Ctrl-Z in [p, end), or end. This is where a conversion
// spends most of its own time, so it looks at sixteen bytes at a time where the
// processor can, else eight.
const char* FindLineByte(const char* p, const char* end) {
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    if (const int mask = LineByteMask16(p); mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
    constexpr std::uint64_t kHighs = 0x8080808080808080ULL;
    auto zero_bytes = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighs; };
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      // Exact for the lowest match, which is the only one used.
      std::uint64_t hits = zero_bytes(word ^ (kOnes * 0x0D)) | zero_bytes(word ^ (kOnes * 0x0A)) |
                           zero_bytes(word ^ (kOnes * 0x1A));
      if (hits != 0) return p + std::countr_zero(hits) / 8;
      p += 8;
    }
  }
  while (p < end && !IsLineByte(*p)) ++p;
  return p;
}

// Copies the bytes of [from, end) up to the first CR, LF or Ctrl-Z to `to`, and
// returns where it stopped. Sixteen bytes are moved at a time while they are
// looked at, so `to` must have kWideMoveSlack bytes of room past the run.
const char* CopyToLineByte(char* to, const char* from, const char* end) {
  const char* p = from;
#if defined(__SSE2__)
  for (; end - p >= 16; p += 16) {
    std::memcpy(to + (p - from), p, 16);
    if (const int mask = LineByteMask16(p); mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
  }
#endif
  const char* stop = FindLineByte(p, end);
  CopyRun(to + (p - from), p, static_cast<std::size_t>(stop - p));
  return stop;
}

}  // namespace

LineReader::LineReader(std::size_t block_size) : block_size_(std::max<std::size_t>(block_size, 1)) {}

void LineReader::Start(ByteSource& source, std::uint64_t size) {
  source_ = &source;
  next_ = end_ = nullptr;
  unread_ = size;
  until_end_ = size == kUntilEnd;
  end_of_data_mark_ = false;
  refused_ = false;
}

void LineReader::StartOnBytes(const char* bytes, std::size_t size) {
  source_ = nullptr;
  next_ = bytes;
  end_ = bytes + size;
  unread_ = 0;
  until_end_ = false;
  end_of_data_mark_ = false;
  refused_ = false;
}

bool LineReader::Refill() {
  if (unread_ == 0 || refused_) return false;
  // Made at the first read, so a file that is only opened costs no block.
  if (!block_) block_ = std::make_unique<char[]>(block_size_);
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(unread_, block_size_));
  const std::ptrdiff_t got = source_->Read(block_.get(), want);
  if (got < 0 || (got == 0 && !until_end_)) {
    refused_ = true;
    return false;
  }
  unread_ = got == 0 ? 0 : unread_ - static_cast<std::uint64_t>(got);
  next_ = block_.get();
  end_ = next_ + got;
  return got > 0;
}

bool LineReader::ReadLine(BoundedString& line) {
  end_of_data_mark_ = false;
  line.Clear();
  if (AtEndOfData()) return true;
  return Collect(line) && SkipToNextLine();
}

bool LineReader::Collect(BoundedString& line) {
  char* out = line.Buffer();
  std::size_t length = 0;
  for (;;) {
    if (length == BoundedString::kCapacity) break;
    const int c = Peek();
    if (c == kReadRefused) return false;
    if (c == kEndOfFile) break;
    // Copy the run of ordinary characters in one step.
    const char* limit = next_ + std::min<std::ptrdiff_t>(end_ - next_, BoundedString::kCapacity - length);
    const char* stop = CopyToLineByte(out + length, next_, limit);
    length += static_cast<std::size_t>(stop - next_);
    next_ = stop;
    if (stop == limit) continue;
    if (*stop == kCtrlZ) {
      ++next_;
      if (length == 0) out[length++] = kCtrlZ;
    }
    break;
  }
  line.SetLength(length);
  return true;
}

bool LineReader::SkipToNextLine() {
  // The usual line end, LF or CR LF, with the next byte already in the block.
  if (end_ - next_ >= 3) {
    const std::ptrdiff_t length = next_[0] == kLF ? 1 : next_[0] == kCR && next_[1] == kLF ? 2 : 0;
    if (length != 0) {
      next_ += length;
      end_of_data_mark_ = *next_ == kCtrlZ;
      return true;
    }
  }
  bool consumed_cr = false;
  bool consumed_lf = false;
  for (;;) {
    const int c = Peek();
    if (c == kReadRefused) return false;
    if (c == kEndOfFile) return true;
    if (c == kCtrlZ) {
      end_of_data_mark_ = true;
      return true;
    }
    if (c == kCR) {
      if (consumed_cr || consumed_lf) return true;
      consumed_cr = true;
    } else if (c == kLF) {
      if (consumed_lf) return true;
      consumed_lf = true;
    } else {
      if (consumed_cr || consumed_lf) return true;
      // The rest of an over-long line, or of a line cut by a Ctrl-Z: drop it in one step.
      const char* stop = FindLineByte(next_, end_);
      next_ = stop;
      continue;
    }
    ++next_;
  }
}

}  // namespace tolvane
