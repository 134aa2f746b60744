// Loaded into the real program with LD_PRELOAD, in place of the system's
// read that may not wait (preadv2 with RWF_NOWAIT): INCDEPS_TEST_NOWAIT=eagain
// makes it answer EAGAIN, as when no byte is in memory, so that a warm page
// cache looks like a cold disk; INCDEPS_TEST_NOWAIT=zero makes it answer 0
// bytes, as Linux 5.9 and 5.10 may before the end of a file;
// INCDEPS_TEST_NOWAIT=sparse answers EAGAIN to one call in ten and reads
// otherwise, as a warm cache does now and then; INCDEPS_TEST_NOWAIT=firstN
// answers EAGAIN to the first N calls and reads from then on, as a run whose
// first files are on a cold disk and the rest in memory. The program calls
// it only with RWF_NOWAIT: for the first read of a file, and for a look at
// the first byte of a file that it hints. With INCDEPS_TEST_HINTS set
// to a path, every request to fetch a file ahead (posix_fadvise) is also
// noted there, one line each.
#include <fcntl.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

/// Reads as preadv2 without flags does: from the current position when
/// `offset` is -1.
ssize_t readAt(int fd, const iovec* blocks, int count, off_t offset) {
  return offset == -1 ? ::readv(fd, blocks, count) : ::preadv(fd, blocks, count, offset);
}

}  // namespace

extern "C" ssize_t preadv2(int fd, const iovec* blocks, int count, off_t offset, int flags) {
  static_cast<void>(flags);
  const char* mode = std::getenv("INCDEPS_TEST_NOWAIT");
  if (mode != nullptr && std::strcmp(mode, "zero") == 0) {
    return 0;
  }
  static int calls = 0;
  ++calls;
  if (mode != nullptr && std::strcmp(mode, "sparse") == 0 && calls % 10 != 0) {
    return readAt(fd, blocks, count, offset);
  }
  if (mode != nullptr && std::strncmp(mode, "first", 5) == 0 && calls > std::atoi(mode + 5)) {
    return readAt(fd, blocks, count, offset);
  }
  errno = EAGAIN;
  return -1;
}

namespace {

int noteHint(int fd) {
  if (const char* log = std::getenv("INCDEPS_TEST_HINTS")) {
    if (std::FILE* file = std::fopen(log, "a")) {
      std::fprintf(file, "%d\n", fd);
      std::fclose(file);
    }
  }
  return 0;  // the hint is taken, and nothing is fetched
}

}  // namespace

extern "C" int posix_fadvise(int fd, off_t offset, off_t length, int advice) {
  static_cast<void>(offset);
  static_cast<void>(length);
  static_cast<void>(advice);
  return noteHint(fd);
}

extern "C" int posix_fadvise64(int fd, off_t offset, off_t length, int advice) {
  static_cast<void>(offset);
  static_cast<void>(length);
  static_cast<void>(advice);
  return noteHint(fd);
}
