// Reading one file the way the program does, for the tests and the fuzz
// targets: the report of a run that names just that file.
#pragma once

#include <string>

#include "fake_platform.h"
#include "include_graph.h"
#include "output.h"
#include "source_file.h"

/// The report for `path` read from `files`; read errors are named on `errors`.
inline std::string reportOfOneFile(const std::string& path, platform::FileSystem& files,
                                   platform::OutputChannel& errors) {
  IncludeGraph graph;
  std::string report;
  Output out(report);
  {
    SourceFile file(graph, out, files, errors);
    file.open(path.c_str());
    file.scan();
    file.close();
  }
  graph.printReport(out);
  out.flush();
  return report;
}

/// The report for the file at `path` on disk.
inline std::string reportOfOneFile(const std::string& path) {
  return reportOfOneFile(path, platform::fileSystem(), platform::standardError());
}

/// The report for a file named "f.c" holding `file`'s bytes, read the way
/// `file` says; what would go to standard error is added to `errors`.
inline std::string reportOfFakeFile(const FakeFile& file, std::string* errors = nullptr) {
  FakeFileSystem files;
  files.add("f.c", file);
  FakeChannel channel;
  std::string report = reportOfOneFile("f.c", files, channel);
  if (errors != nullptr) {
    *errors += channel.written;
  }
  return report;
}
