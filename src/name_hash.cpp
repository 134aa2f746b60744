// The name hash and comparison; see name_hash.h.
//
// Names are mostly short, so both work on whole words: the hash takes eight
// bytes at a time and covers a tail of 1 to 7 bytes with loads that may
// overlap, and the comparison covers a name of 4 to 16 bytes with two loads
// from each end. Every load lies inside the name.
#include "name_hash.h"

#include <chrono>
#include <cstring>
#include <exception>
#include <random>

namespace incdeps {

namespace {

/// Whether the first and the last sizeof(Word) bytes of x and y agree; for a
/// size from one to two words that is the whole of both.
template <typename Word>
bool sameEnds(const char* x, const char* y, std::size_t size) {
  Word x0 = 0;
  Word x1 = 0;
  Word y0 = 0;
  Word y1 = 0;
  std::memcpy(&x0, x, sizeof(Word));
  std::memcpy(&y0, y, sizeof(Word));
  std::memcpy(&x1, x + size - sizeof(Word), sizeof(Word));
  std::memcpy(&y1, y + size - sizeof(Word), sizeof(Word));
  return ((x0 ^ y0) | (x1 ^ y1)) == 0;
}

}  // namespace

/// Eight bytes at a time, multiplied and folded, then mixed so that the low
/// bits depend on all of them.
std::uint64_t hashName(std::string_view name) {
  constexpr std::uint64_t kOdd = 0x9e3779b97f4a7c15;
  const char* bytes = name.data();
  std::size_t left = name.size();
  std::uint64_t hash = (left + 1) * kOdd;
  while (left >= 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes, 8);
    hash = (hash ^ word) * kOdd;
    hash ^= hash >> 29;
    bytes += 8;
    left -= 8;
  }
  std::uint64_t word = 0;
  if (left >= 4) {
    // Two loads that may overlap cover every length from 4 to 7.
    std::uint32_t front = 0;
    std::uint32_t back = 0;
    std::memcpy(&front, bytes, 4);
    std::memcpy(&back, bytes + left - 4, 4);
    word = (std::uint64_t{front} << 32) | back;
  } else if (left > 0) {
    word = (std::uint64_t{static_cast<unsigned char>(bytes[0])} << 16) |
           (std::uint64_t{static_cast<unsigned char>(bytes[left / 2])} << 8) |
           static_cast<unsigned char>(bytes[left - 1]);
  }
  hash = (hash ^ word) * kOdd;
  hash ^= hash >> 32;
  hash *= 0xd6e8feb86659fd93;
  hash ^= hash >> 32;
  return hash;
}

namespace {

std::uint64_t rotate(std::uint64_t x, int bits) { return (x << bits) | (x >> (64 - bits)); }

/// One SipHash round over the state v.
void sipRound(std::uint64_t (&v)[4]) {
  v[0] += v[1];
  v[1] = rotate(v[1], 13) ^ v[0];
  v[0] = rotate(v[0], 32);
  v[2] += v[3];
  v[3] = rotate(v[3], 16) ^ v[2];
  v[0] += v[3];
  v[3] = rotate(v[3], 21) ^ v[0];
  v[2] += v[1];
  v[1] = rotate(v[1], 17) ^ v[2];
  v[2] = rotate(v[2], 32);
}

}  // namespace

/// One round per word and three at the end (SipHash-1-3), words read little
/// endian whatever the machine, the length in the top byte of the last word.
std::uint64_t keyedHashName(std::string_view name, const HashKey& key) {
  std::uint64_t v[4] = {key.k0 ^ 0x736f6d6570736575U, key.k1 ^ 0x646f72616e646f6dU,
                        key.k0 ^ 0x6c7967656e657261U, key.k1 ^ 0x7465646279746573U};
  auto absorb = [&v](std::uint64_t word) {
    v[3] ^= word;
    sipRound(v);
    v[0] ^= word;
  };
  const std::size_t size = name.size();
  const std::size_t whole = size - size % 8;
  auto byte = [&name](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(name[at])}; };
  for (std::size_t at = 0; at < whole; at += 8) {
    std::uint64_t word = 0;
    for (std::size_t b = 8; b-- > 0;) {
      word = (word << 8) | byte(at + b);
    }
    absorb(word);
  }
  std::uint64_t last = static_cast<std::uint64_t>(size & 0xff) << 56;
  for (std::size_t b = 0; b < size % 8; ++b) {
    last |= byte(whole + b) << (8 * b);
  }
  absorb(last);
  v[2] ^= 0xff;
  sipRound(v);
  sipRound(v);
  sipRound(v);
  return v[0] ^ v[1] ^ v[2] ^ v[3];
}

HashKey randomHashKey() {
  HashKey key;
  try {
    std::random_device random;
    key.k0 = (std::uint64_t{random()} << 32) ^ random();
    key.k1 = (std::uint64_t{random()} << 32) ^ random();
  } catch (const std::exception&) {
    // No random source: the clock and where the stack lies (which address
    // space randomisation moves) still differ from run to run.
    const int local = 0;
    key.k0 = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    key.k1 = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&local));
  }
  return key;
}

/// Names are mostly short: up to 16 bytes they are compared with a few loads
/// that stay inside both names.
bool sameName(std::string_view a, std::string_view b) {
  const std::size_t size = a.size();
  if (size != b.size()) {
    return false;
  }
  if (size > 16 || size < 4) {
    return a == b;
  }
  // Two loads of 8 bytes (or of 4) that may overlap cover the whole name.
  if (size >= 8) {
    return sameEnds<std::uint64_t>(a.data(), b.data(), size);
  }
  return sameEnds<std::uint32_t>(a.data(), b.data(), size);
}

}  // namespace incdeps
