// Rounds of multiply and rotate, as fast hash functions use: a cheap check that
// any change of the bytes shows, not a guard against someone choosing them.
#include "tolvane/content_check.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tolvane {
namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;

// Reads eight bytes at any alignment, in the machine's byte order, so the value depends on that
// order.
std::uint64_t Word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// Mixes one word into a lane: add the scaled word, rotate left 31 bits, then multiply.
std::uint64_t Round(std::uint64_t lane, std::uint64_t word) {
  return std::rotl(lane + word * kPrime2, 31) * kPrime1;
}

}  // namespace

ContentCheck::ContentCheck() : lanes_{kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1} {}

void ContentCheck::AddStripes(const char* bytes, std::size_t stripes) {
  std::uint64_t a = lanes_[0], b = lanes_[1], c = lanes_[2], d = lanes_[3];
  for (; stripes > 0; --stripes, bytes += kStripe) {
    a = Round(a, Word(bytes));
    b = Round(b, Word(bytes + 8));
    c = Round(c, Word(bytes + 16));
    d = Round(d, Word(bytes + 24));
  }
  lanes_ = {a, b, c, d};
}

// Whole stripes are hashed at once and a tail waits in pending_, so cuts do not matter: adding 40
// then 30 bytes gives one stripe, then a second completed from pending_, with 6 bytes left, as 70
// bytes in one call do.
void ContentCheck::Add(const char* bytes, std::size_t n) {
  if (n == 0) return;
  total_ += n;
  if (pending_length_ != 0) {
    const std::size_t take = std::min(n, kStripe - pending_length_);
    std::memcpy(pending_.data() + pending_length_, bytes, take);
    pending_length_ += take;
    bytes += take;
    n -= take;
    // Too few bytes to complete the stripe: they wait for the next call.
    if (pending_length_ < kStripe) return;
    AddStripes(pending_.data(), 1);
    pending_length_ = 0;
  }
  AddStripes(bytes, n / kStripe);
  pending_length_ = n % kStripe;
  std::memcpy(pending_.data(), bytes + n - pending_length_, pending_length_);
}

// Leaves the state unchanged, so adding may go on; folds in the byte count, each lane, then each
// pending byte.
std::uint64_t ContentCheck::Value() const {
  std::uint64_t value = total_ * kPrime3;
  for (const std::uint64_t lane : lanes_) value = std::rotl(value ^ Round(0, lane), 27) * kPrime1 + kPrime3;
  for (std::size_t i = 0; i < pending_length_; ++i) {
    value = std::rotl(value ^ static_cast<unsigned char>(pending_[i]) * kPrime3, 11) * kPrime1;
  }
  value ^= value >> 33;
  value *= kPrime2;
  value ^= value >> 29;
  return value;
}

}  // namespace tolvane
