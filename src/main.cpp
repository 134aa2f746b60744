// incdeps: lists the include dependencies of the C and C++ files named on
// the command line. Each argument is a file name; the report goes to
// standard output. Exit status 0, or 2 when the run itself failed: memory ran
// out or standard output could not be written.
#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

#include "include_graph.h"
#include "output.h"
#include "source_file.h"

namespace {

constexpr int kRunFailed = 2;

void readFiles(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    SourceFile file;
    file.open(argv[i]);
    file.scan();
    file.close();
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    readFiles(argc, argv);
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
    if (standardOutput.errorNumber() != EPIPE) {
      writeDiagnostic(std::string("error writing standard output: ") +
                      std::strerror(standardOutput.errorNumber()));
    }
    return kRunFailed;
  }
  return 0;
}
