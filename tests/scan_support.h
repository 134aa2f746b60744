// Reading one file the way the program does, for the tests and the fuzz
// targets: the report of a run that names just that file.
#pragma once

#include <string>
#include <vector>

#include "fake_platform.h"
#include "include_graph.h"
#include "output.h"
#include "source_file.h"

/// The report for `paths`, read in turn from `files` by one reader, as the
/// program reads its arguments; read errors are named on `errors`. Whether
/// each was read to its end is added to `readToEnd` when it is given.
inline std::string reportOfFiles(const std::vector<std::string>& paths, platform::FileSystem& files,
                                 platform::OutputChannel& errors, std::vector<bool>* readToEnd = nullptr) {
  IncludeGraph graph;
  std::string report;
  Output out(report);
  {
    SourceFile file(graph, out, files, errors);
    for (const std::string& path : paths) {
      file.open(path.c_str());
      file.scan();
      file.close();
      if (readToEnd != nullptr) {
        readToEnd->push_back(file.readToEnd());
      }
    }
  }
  graph.printReport(out);
  out.flush();
  return report;
}

/// The report for `path` read from `files`; read errors are named on `errors`.
inline std::string reportOfOneFile(const std::string& path, platform::FileSystem& files,
                                   platform::OutputChannel& errors) {
  return reportOfFiles({path}, files, errors);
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
