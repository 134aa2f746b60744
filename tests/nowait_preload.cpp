// Loaded into the real program with LD_PRELOAD, in place of the system's
// read that may not wait (preadv2 with RWF_NOWAIT): INCDEPS_TEST_NOWAIT=eagain
// makes it answer EAGAIN, as when no byte is in memory, so that a warm page
// cache looks like a cold disk; INCDEPS_TEST_NOWAIT=zero makes it answer 0
// bytes, as Linux 5.9 and 5.10 may before the end of a file. The program
// calls it only with RWF_NOWAIT, for the first read of a file.
#include <sys/uio.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern "C" ssize_t preadv2(int fd, const iovec* blocks, int count, off_t offset, int flags) {
  static_cast<void>(fd);
  static_cast<void>(blocks);
  static_cast<void>(count);
  static_cast<void>(offset);
  static_cast<void>(flags);
  const char* mode = std::getenv("INCDEPS_TEST_NOWAIT");
  if (mode != nullptr && std::strcmp(mode, "zero") == 0) {
    return 0;
  }
  errno = EAGAIN;
  return -1;
}
