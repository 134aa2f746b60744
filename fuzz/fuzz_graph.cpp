// A byte string decoded into addFile / addInclude calls, as the reader would
// make them; the printed report must equal the naive matrix model's.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "include_graph.h"
#include "naive_graph.h"
#include "output.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const int names = input.ConsumeIntegralInRange<int>(1, 60);
  IncludeGraph graph;
  NaiveGraph naive;
  IncludeGraph::Index current = -1;
  // Each step either opens a file (the next includes are its own) or records
  // that the current file includes one, as scanning does.
  while (input.remaining_bytes() > 0) {
    const bool opens = current == -1 || input.ConsumeIntegralInRange<int>(0, 3) == 0;
    const std::string name = "f" + std::to_string(input.ConsumeIntegralInRange<int>(0, names - 1));
    const IncludeGraph::Index index = graph.addFile(name, opens);
    if (index != naive.addFile(name, opens)) {
      std::abort();
    }
    if (opens) {
      current = index;
    } else {
      graph.addInclude(current, index);
      naive.addInclude(current, index);
    }
  }
  std::string report;
  Output out(report);
  graph.printReport(out);
  out.flush();
  if (report != naive.report()) {
    std::abort();
  }
  return 0;
}
