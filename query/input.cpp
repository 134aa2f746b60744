// Reading inputs in blocks; see input.h. Named files are opened through the
// platform layer; standard input, which the platform layer does not offer,
// through the C library's stream.
#include "input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform.h"

namespace query {

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 20;

std::string describe(const std::string& path) { return path == "-" ? "standard input" : path; }

/// Why `path` cannot be opened. The platform layer only says that it
/// cannot; the C library's open of the same name gives the system's reason.
std::string whyNotOpened(const std::string& path) {
  errno = 0;
  std::FILE* const file = std::fopen(path.c_str(), "rb");
  const int error = errno;
  if (file != nullptr) {
    std::fclose(file);
    return "not a file to read";
  }
  return error != 0 ? std::strerror(error) : "cannot be opened";
}

}  // namespace

std::string readBlocks(const std::string& path, const std::function<bool(const char*, std::size_t)>& take) {
  const std::unique_ptr<char[]> block(new char[kBlock]);
  if (path == "-") {
    for (;;) {
      const std::size_t got = std::fread(block.get(), 1, kBlock, stdin);
      if (got > 0 && !take(block.get(), got)) {
        return "";
      }
      if (got < kBlock) {
        return std::ferror(stdin) != 0 ? "error reading standard input: " + std::string(std::strerror(errno))
                                       : "";
      }
    }
  }
  const std::unique_ptr<platform::InputFile> file = platform::fileSystem().openForReading(path.c_str());
  if (file == nullptr) {
    return "cannot open " + path + ": " + whyNotOpened(path);
  }
  for (;;) {
    const platform::IoResult result = file->read(block.get(), kBlock);
    if (result.error != 0) {
      return "error reading " + describe(path) + ": " +
             (result.directory ? std::string("a directory") : platform::errorText(result.error));
    }
    if (result.bytes == 0) {
      return "";
    }
    if (!take(block.get(), result.bytes)) {
      return "";
    }
  }
}

bool readWhole(const std::string& path, std::string& into, std::string& error) {
  into.clear();
  error = readBlocks(path, [&into](const char* data, std::size_t size) {
    // On a read error `into` keeps the blocks that came before it.
    into.append(data, size);
    return true;
  });
  return error.empty();
}

}  // namespace query
