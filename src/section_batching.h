// How the report's sections are shared out among threads.
#pragma once

#include <cstddef>

namespace incdeps {

/// How the sections are shared out: batches of consecutive sections, each
/// of at most `sectionsPerBatch` sections and, as far as the sizes of the
/// sets tell beforehand, not much more than `bytesPerBatch` bytes, taken by
/// up to `threads` threads in all, the caller's among them. A batch that
/// fits in a thread's buffer is printed while earlier ones are written.
struct SectionBatching {
  std::size_t threads = 8;
  std::size_t sectionsPerBatch = 64;
  std::size_t bytesPerBatch = std::size_t{1} << 19;
};

}  // namespace incdeps
