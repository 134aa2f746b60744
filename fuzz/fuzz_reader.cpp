// Arbitrary file contents through the real reading path (a file on disk
// and SourceFile, read in blocks of a size the input chooses), checked
// against the plain reference reading of the same bytes: the report of that
// one file must list exactly the reference's names, in the order first met.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "reference.h"
#include "scan_support.h"

namespace {

const std::string& scratchFile() {
  static const std::string path = [] {
    std::string pattern = "/tmp/incdeps-fuzz-reader-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
      std::abort();
    }
    ::close(fd);
    return pattern;
  }();
  return path;
}

void writeScratch(const std::uint8_t* data, std::size_t size) {
  FILE* file = std::fopen(scratchFile().c_str(), "wb");
  if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::abort();
  }
}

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
  if (size < 2) {
    return 0;
  }
  // The first two bytes choose how much one read takes, so that block ends
  // fall everywhere in the file's bytes: 1 to 8192 bytes, or the normal size.
  const std::size_t block = (std::size_t{data[0]} << 8 | data[1]) % 8193;
  data += 2;
  size -= 2;
  const std::string& path = scratchFile();
  writeScratch(data, size);
  SourceFile::setReadBlockLength(block);
  const std::string report = reportOfOneFile(path);
  if (report != expectedReport(path, std::string_view(reinterpret_cast<const char*>(data), size))) {
    std::abort();
  }
  return 0;
}
