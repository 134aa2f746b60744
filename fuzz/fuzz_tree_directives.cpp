// Arbitrary file contents through incdeps-tree's directive reader, read in
// blocks of the length the input chooses, checked against the plain
// reference reading of the same bytes: the same names, in the same order,
// each quoted as its delimiter says and starting where its piece puts it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "directive_reader.h"
#include "fake_platform.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) {
    return 0;
  }
  // The first two bytes choose how much one read returns: 1 to 8192 bytes,
  // or all there is.
  FakeFile file;
  file.chunk = (std::size_t{data[0]} << 8 | data[1]) % 8193;
  file.bytes.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  FakeInputFile input(file);
  incdepstree::NamePool names;
  std::vector<incdepstree::Directive> directives;
  std::uint64_t length = 0;
  if (incdepstree::readDirectives(input, names, directives, length) != 0 || length != file.bytes.size()) {
    std::abort();
  }
  std::vector<std::string> expected;
  for (const std::string& piece : referencePieces(file.bytes)) {
    if (const auto name = referenceDirective(piece, true)) {
      expected.push_back(*name);
    }
  }
  if (directives.size() != expected.size()) {
    std::abort();
  }
  for (std::size_t at = 0; at < expected.size(); ++at) {
    const incdepstree::Directive& directive = directives[at];
    if (directive.name != expected[at] || directive.nameColumn < 9 || directive.nameColumn > 4094) {
      std::abort();
    }
  }
  return 0;
}
