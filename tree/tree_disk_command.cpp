// A command whose output is read later; see tree_disk.h. The one part of
// the disk layer that POSIX and Windows share but for the names of two
// calls.
#include <cstdio>

#include "tree_disk.h"

#ifdef _WIN32
#define OPEN_PIPE ::_popen
#define CLOSE_PIPE ::_pclose
#define PIPE_MODE "rb"
#else
#define OPEN_PIPE ::popen
#define CLOSE_PIPE ::pclose
#define PIPE_MODE "r"
#endif

namespace treedisk {

Command::Command(const std::string& command) : pipe_(OPEN_PIPE(command.c_str(), PIPE_MODE)) {}

Command::~Command() {
  if (pipe_ != nullptr) {
    CLOSE_PIPE(static_cast<FILE*>(pipe_));
  }
}

bool Command::output(std::string& text) {
  text.clear();
  if (pipe_ == nullptr) {
    return false;
  }
  FILE* pipe = static_cast<FILE*>(pipe_);
  pipe_ = nullptr;
  char block[4096];
  std::size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) {
    text.append(block, got);
  }
  return CLOSE_PIPE(pipe) == 0;
}

}  // namespace treedisk
