// Reading a file, or standard input, a block at a time, so that a large
// input is never held whole.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace query {

/// Hands the bytes of the file `path` ("-": standard input) to `take` in
/// blocks, in order, until `take` returns false or the input ends. Returns
/// "" when it was read to its end or stopped by `take`, else what went
/// wrong, in words naming the file.
std::string readBlocks(const std::string& path, const std::function<bool(const char*, std::size_t)>& take);

/// The whole of a small file, "-" for standard input; false and `error` set
/// when it cannot be read.
bool readWhole(const std::string& path, std::string& into, std::string& error);

}  // namespace query
