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
// A benchmark tool, not part of the program, so it calls POSIX directly.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

namespace {

constexpr std::size_t kBlockLength = std::size_t{1} << 18;
char buffer[kBlockLength];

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
  return 0;
}
