// The hashes of a file name and the comparison of two names: the
// operations the name table does on every lookup, kept apart so that either
// can be changed without touching the table. The fast hash has no secret,
// so names can be made to share its value; the keyed one is for then.
#pragma once

#include <cstdint>
#include <string_view>

namespace incdeps {

/// A hash of the bytes of `name`. Equal names have equal hashes; the low
/// bits depend on every byte, so they may place a name in a table whose
/// size is a power of two. Costs about one multiplication per 8 bytes.
std::uint64_t hashName(std::string_view name);

/// The key of keyedHashName.
struct HashKey {
  std::uint64_t k0 = 0;
  std::uint64_t k1 = 0;
};

/// SipHash-1-3 of the bytes of `name` under `key`. Unlike hashName, no one
/// who lacks the key can choose names whose hashes agree: the index falls
/// back on it when names crowd together under hashName. Costs a few times
/// as much as hashName.
std::uint64_t keyedHashName(std::string_view name, const HashKey& key);

/// A key from the system's source of random numbers, different in every run.
HashKey randomHashKey();

/// Whether `a` and `b` are the same name: equal byte for byte. A few loads
/// for names of up to 16 bytes.
bool sameName(std::string_view a, std::string_view b);

}  // namespace incdeps
