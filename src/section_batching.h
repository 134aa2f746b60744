// How the report's sections are shared out among threads.
#pragma once

#include <cstddef>

namespace incdeps {

/// How the sections are shared out: batches of up to `sectionsPerBatch`
/// consecutive sections, taken by up to `threads` threads in all, the
/// caller's among them. The program asks for no more threads than it has
/// processors to run them on.
struct SectionBatching {
  std::size_t threads = 8;
  std::size_t sectionsPerBatch = 32;
};

}  // namespace incdeps
