// The number of a file: files are numbered from 0 in the order in which the
// run first meets them, and every unit of the graph names files, and their
// positions in the report's order, by such numbers.
#pragma once

#include <cstdint>

namespace incdeps {

/// A file's number, or a position in the order of the files; -1 means none.
/// Files number fewer than 2^31.
using Index = std::int32_t;

}  // namespace incdeps
