// One piece in, the recognisers' answer out: checked against the plain
// reference and against what a name may be.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "reference.h"
#include "source_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view piece(reinterpret_cast<const char*>(data), size);
  std::ptrdiff_t pos = -1;
  std::string_view name;
  const bool found = SourceFile::isIncludeLine(piece, pos) && SourceFile::getIncludeName(piece, name, pos);
  const auto expected = referenceDirective(piece);
  if (found != expected.has_value()) {
    std::abort();
  }
  if (!found) {
    return 0;
  }
  // The name lies inside the piece, after "#include", before any NUL, and
  // holds neither delimiter that ends it.
  const char* const begin = piece.data();
  if (name.data() < begin + pos || name.data() + name.size() > begin + piece.size() ||
      name.find_first_of("\">") != std::string_view::npos || name.find('\0') != std::string_view::npos ||
      name != *expected) {
    std::abort();
  }
  return 0;
}
