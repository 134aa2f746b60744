// Helpers for the tests of incdeps-query's units: a report read from text,
// and a subcommand's output collected in a string.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "output.h"
#include "report.h"

/// The report that `text` holds, read in blocks of `block` bytes; fails the
/// test when it is not one.
inline query::Report readReportText(std::string_view text, std::size_t block = 1 << 20) {
  query::ReportReader reader;
  for (std::size_t at = 0; at < text.size(); at += block) {
    const std::string_view piece = text.substr(at, block);
    if (!reader.feed(piece.data(), piece.size())) {
      break;
    }
  }
  EXPECT_TRUE(reader.finish()) << reader.error();
  return std::move(reader.report());
}

/// The reader's error for `text`, "" when it reads as a report.
inline std::string reportError(std::string_view text) {
  query::ReportReader reader;
  if (reader.feed(text.data(), text.size()) && reader.finish()) {
    return "";
  }
  return reader.error();
}

/// The names given on a command line, taken as written.
inline query::Names given(std::vector<std::string> names) {
  query::Names result;
  result.given = std::move(names);
  return result;
}

struct Answer {
  std::string out;
  int status = -1;
};

/// What `command` writes to an Output, and its status.
inline Answer collect(const std::function<int(Output&)>& command) {
  Answer answer;
  {
    Output out(answer.out);
    answer.status = command(out);
    out.flush();
  }
  return answer;
}
