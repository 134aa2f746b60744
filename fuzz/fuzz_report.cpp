// Arbitrary bytes through incdeps-query's report reader, whole and in
// blocks of a size the input chooses: both readings must agree, as a report
// or with the same error, and a report must go through every subcommand.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "commands.h"
#include "report.h"

namespace {

// Cuts the bytes into pieces of `block`, which must be above zero or the loop would not advance;
// substr clips the last piece to what is left. The first refused piece ends the reading with
// finish() not called, and empty input goes straight to finish().
bool readIn(std::string_view bytes, std::size_t block, query::ReportReader& reader) {
  for (std::size_t at = 0; at < bytes.size(); at += block) {
    const std::string_view piece = bytes.substr(at, block);
    if (!reader.feed(piece.data(), piece.size())) {
      return false;
    }
  }
  return reader.finish();
}

// The answers and statuses are dropped: what counts is that each call returns for any report that
// was read.
void answerAll(const query::Report& report) {
  std::string sink;
  Output out(sink);
  std::string note;
  const std::string first = report.names.size() > 0 ? std::string(report.names.name(0)) : "";
  query::Names names;
  names.given = {first};
  query::affected(report, names, false, {}, out, note);
  query::cycles(report, first + "\n", "allowed", true, out, note);
  query::direct(report, nullptr, names, true, out, note);
  query::costs(report, nullptr, query::Format::kTsv, {{first}, {}, ""}, out);
  query::json(report, nullptr, out);
  query::make(report, {}, {}, out, note);
  query::DotOptions dot;
  query::dot(report, nullptr, dot, out, note);
  dot.focused = true;
  dot.focus = first;
  dot.depth = -1;
  dot.byDirectory = true;
  dot.maxNodes = 3;
  query::dot(report, nullptr, dot, out, note);
  // why() reads given[0] and given[1], so a second name is needed; the same name twice asks for a
  // chain from a file back to itself.
  names.given.push_back(first);
  query::why(report, nullptr, names, out, note);
  query::dead(report, out);
  query::order(report, out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // Gives blocks of 1 to 16 bytes, never 0: a first byte of 37 gives 1 + 5 = 6.
  const std::size_t block = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  query::ReportReader whole;
  query::ReportReader pieces;
  // One more than the length puts everything into one feed and keeps the block above zero when no
  // bytes follow the first.
  const bool wholeRead = readIn(bytes, bytes.size() + 1, whole);
  const bool piecesRead = readIn(bytes, block, pieces);
  if (wholeRead != piecesRead || whole.error() != pieces.error()) {
    std::abort();
  }
  if (wholeRead) {
    answerAll(whole.report());
  }
  return 0;
}
