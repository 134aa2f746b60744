// The benchmark's floor: the least any program that reads the named files
// must do. Opens each file named on the command line, reads it to the end in
// blocks of 256 KiB (the block length incdeps reads with) into one buffer,
// and closes it. Writes nothing; a file that cannot be opened is skipped.
//
// With FLOOR_READ_AHEAD=N in the environment it first tells the kernel about
// the next N named files, as incdeps does (open non-blocking, and for a
// regular file posix_fadvise(WILLNEED), close): the floor for a cold cache
// when reads may be in flight together.
//
// With FLOOR_REPORT=PATH in the environment it then writes the file PATH (a
// report saved beforehand) to standard output in writes of 1 MiB: the least
// any program that reads the files and prints that report must do. The saved
// report is mapped, its pages filled in at once, so that its bytes are
// written as they lie in the page cache with no copy before the write; where
// it cannot be mapped it is read in blocks of 1 MiB instead. Where standard
// output is a pipe it first asks for a pipe buffer of 1 MiB, as incdeps
// does, so that both wake their reader once a write.
//
// A benchmark tool, not part of the program, so it calls POSIX directly.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

namespace {

constexpr std::size_t kBlockLength = std::size_t{1} << 18;
constexpr std::size_t kWriteLength = std::size_t{1} << 20;
char buffer[kWriteLength];

void willRead(const char* name) {
  const int fd = ::open(name, O_RDONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return;
  }
  struct stat status {};
  if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_WILLNEED);
  }
  ::close(fd);
}

// Writes all of [data, data + size) to standard output; false on an error.
bool writeAll(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t wrote = ::write(STDOUT_FILENO, data, size);
    if (wrote < 0) {
      return false;
    }
    data += wrote;
    size -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// Asks for a pipe buffer of one write where standard output is a pipe with
// less; a refusal leaves it as it is.
void widenPipe() {
#if defined(F_SETPIPE_SZ) && defined(F_GETPIPE_SZ)
  const int now = ::fcntl(STDOUT_FILENO, F_GETPIPE_SZ);  // fails unless a pipe
  if (now > 0 && now < static_cast<int>(kWriteLength)) {
    static_cast<void>(::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(kWriteLength)));
  }
#endif
}

// Writes the file `path` to standard output in writes of 1 MiB.
bool writeReport(const char* path) {
  widenPipe();
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  struct stat status {};
  bool ok = ::fstat(fd, &status) == 0;
  const auto size = static_cast<std::size_t>(status.st_size);
  void* map = ok && size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : MAP_FAILED;
  if (map != MAP_FAILED) {
    const char* const text = static_cast<const char*>(map);
    for (std::size_t at = 0; ok && at < size; at += kWriteLength) {
      ok = writeAll(text + at, size - at < kWriteLength ? size - at : kWriteLength);
    }
    ::munmap(map, size);
  } else {
    for (ssize_t got = 0; ok && (got = ::read(fd, buffer, kWriteLength)) != 0;) {
      ok = got > 0 && writeAll(buffer, static_cast<std::size_t>(got));
    }
  }
  ::close(fd);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const char* window_text = std::getenv("FLOOR_READ_AHEAD");
  const int window = window_text != nullptr ? std::atoi(window_text) : 0;
  int hinted = 1;  // the names before argv[hinted] have had their hint
  for (int i = 1; i < argc; ++i) {
    if (hinted < i + 1) {
      hinted = i + 1;
    }
    for (; hinted < argc && hinted <= i + window; ++hinted) {
      willRead(argv[hinted]);
    }
    const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    while (::read(fd, buffer, kBlockLength) > 0) {
    }
    ::close(fd);
  }
  const char* report = std::getenv("FLOOR_REPORT");
  if (report != nullptr && !writeReport(report)) {
    return 1;
  }
  return 0;
}
