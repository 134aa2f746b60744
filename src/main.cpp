// incdeps: lists the include dependencies of the C and C++ files named on
// the command line. Each argument is a file name; the report goes to
// standard output. Exit status 0 when every named file was read, 1 when one
// could not be opened or read to its end, 2 when the run itself failed:
// memory ran out or standard output could not be written.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>

#include "include_graph.h"
#include "output.h"
#include "platform.h"
#include "source_file.h"

namespace {

constexpr int kSomeFileUnread = 1;
constexpr int kRunFailed = 2;

// How many named files ahead the system is told about, so that a cold disk
// serves many reads at once while one file after the other is scanned.
constexpr int kReadAheadWindow = 64;

/// Reads every named file into the graph; returns whether all were read.
bool readFiles(int argc, char** argv) {
  platform::FileSystem& files = platform::fileSystem();
  bool allRead = true;
  int hinted = 1;  // the names before argv[hinted] have had their hint
  for (int i = 1; i < argc; ++i) {
    for (hinted = std::max(hinted, i + 1); hinted < argc && hinted <= i + kReadAheadWindow; ++hinted) {
      files.willRead(argv[hinted]);
    }
    SourceFile file;
    file.open(argv[i]);
    file.scan();
    file.close();
    allRead = allRead && file.readToEnd();
  }
  return allRead;
}

/// Whether running out of memory can still be reported. The C++ runtime
/// sets aside a pool for the exceptions thrown when memory has run out, taken
/// from the heap as the program loads (some 70 KiB in libstdc++); under the
/// tightest address-space limits it gets none, and a bad_alloc then finds no
/// room for itself and ends the run through std::terminate. Room for a few
/// times that pool, free now, shows that the pool was made, since the memory
/// in use has only grown since. The room is asked of malloc, since a failing
/// operator new would throw.
bool outOfMemoryCanBeReported() {
  constexpr std::size_t kRoom = std::size_t{1} << 18;
  void* volatile room = std::malloc(kRoom);  // volatile: the request is made
  const bool there = room != nullptr;
  std::free(room);
  return there;
}

}  // namespace

int main(int argc, char** argv) {
  if (!outOfMemoryCanBeReported()) {
    writeDiagnostic("out of memory");
    return kRunFailed;
  }
  bool allRead = true;
  try {
    allRead = readFiles(argc, argv);
    graph.printReport(standardOutput);
  } catch (const std::bad_alloc&) {
    standardOutput.flush();
    writeDiagnostic("out of memory");
    return kRunFailed;
  } catch (const std::length_error&) {
    standardOutput.flush();
    writeDiagnostic("out of memory");
    return kRunFailed;
  }
  standardOutput.flush();
  if (standardOutput.failed()) {
    // A reader that went away (a closed pipe) wants no more output and no
    // complaint; anything else is a real failure to deliver the report.
    if (!platform::isBrokenPipe(standardOutput.error())) {
      const std::string reason =
          standardOutput.error() != 0 ? platform::errorText(standardOutput.error()) : "no progress";
      writeDiagnostic("error writing standard output: " + reason);
    }
    return kRunFailed;
  }
  return allRead ? 0 : kSomeFileUnread;
}
