// The hash of a file name and the comparison of two names: the two
// operations the name table does on every lookup, kept apart so that either
// can be changed without touching the table.
#pragma once

#include <cstdint>
#include <string_view>

namespace incdeps {

/// A hash of the bytes of `name`. Equal names have equal hashes; the low
/// bits depend on every byte, so they may place a name in a table whose
/// size is a power of two. Costs about one multiplication per 8 bytes.
std::uint64_t hashName(std::string_view name);

/// Whether `a` and `b` are the same name: equal byte for byte. A few loads
/// for names of up to 16 bytes.
bool sameName(std::string_view a, std::string_view b);

}  // namespace incdeps
