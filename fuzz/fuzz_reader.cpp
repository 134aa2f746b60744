// Arbitrary file contents through the real reading path (SourceFile reading
// a file whose reads return as many bytes as the input chooses), checked
// against the plain reference reading of the same bytes: the report of that
// one file must list exactly the reference's names, in the order first met.
// A read error after a chosen number of bytes must leave exactly the
// reference reading of the bytes before it, and say so once, unless the
// contents ended before it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "reference.h"
#include "scan_support.h"

namespace {

std::string expectedReport(const std::string& path, std::string_view bytes) {
  std::vector<std::string> names;
  bool includesItself = false;
  for (const auto& piece : referencePieces(bytes)) {
    if (const auto name = referenceDirective(piece)) {
      if (*name == path) {
        includesItself = true;  // the file itself comes first: it was met first
      } else if (std::find(names.begin(), names.end(), *name) == names.end()) {
        names.push_back(*name);
      }
    }
  }
  std::string report = "File " + path + " includes: \n";
  if (includesItself) {
    report += "     " + path + ";\n";
  }
  for (const auto& name : names) {
    report += "     " + name + ";\n";
  }
  return report + "\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) {
    return 0;
  }
  // The first two bytes choose how much one read returns, so that block ends
  // fall everywhere in the file's bytes: 1 to 8192 bytes, or all there is.
  // The next two choose where a read error strikes, if at all.
  FakeFile file;
  file.chunk = (std::size_t{data[0]} << 8 | data[1]) % 8193;
  const std::size_t failAt = std::size_t{data[2]} << 8 | data[3];
  data += 4;
  size -= 4;
  file.bytes.assign(reinterpret_cast<const char*>(data), size);
  std::size_t readable = size;
  if (failAt < 0xFFFF && failAt <= size) {
    file.failAfter = failAt;
    readable = failAt;
  }
  std::string errors;
  const std::string report = reportOfFakeFile(file, &errors);
  if (report != expectedReport("f.c", std::string_view(file.bytes).substr(0, readable))) {
    std::abort();
  }
  // A byte 0x1A ends the contents, and the reader reads no further: an error
  // that would strike after it never happens.
  const std::size_t endOfContents = std::min(file.bytes.find('\x1a'), size);
  const bool errorMet = file.failAfter && *file.failAfter <= endOfContents;
  const std::string expectedErrors =
      errorMet ? "incdeps: error reading f.c: " + platform::errorText(kFakeError) + "\n" : "";
  if (errors != expectedErrors) {
    std::abort();
  }
  return 0;
}
