// Reading one file the way the program does, for the tests and the fuzz
// targets: the report of a run that names just that file.
#pragma once

#include <string>

#include "include_graph.h"
#include "output.h"
#include "source_file.h"

inline std::string reportOfOneFile(const std::string& path) {
  IncludeGraph graph;
  std::string report;
  Output out(report);
  {
    SourceFile file(graph, out);
    file.open(path.c_str());
    file.scan();
    file.close();
  }
  graph.printReport(out);
  out.flush();
  return report;
}
