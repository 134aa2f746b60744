// Reading and checking a saved report; see report.h.
#include "report.h"

#include <algorithm>
#include <cstring>

namespace query {

namespace {

// Cuts incoming blocks into lines and runs each line through three states: between sections,
// inside one, or waiting for the second line of an open error. The caller passes every block to
// feed() and then calls finish(), which alone can tell that the input stopped too early. The first
// error sticks: feed() takes no further lines and finish() returns false.
constexpr std::string_view kHeadStart = "File ";
constexpr std::string_view kHeadEnd = " includes: ";
constexpr std::string_view kEntryStart = "     ";
constexpr std::string_view kOpenError = "Error opening file ";
constexpr std::string_view kParseError = "Can't parse file ";

bool startsWith(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && text.substr(0, start.size()) == start;
}

bool endsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

/// Whether `a` and `b` hold the same bytes: the lengths first, which
/// mostly differ, then one call to compare the bytes.
bool same(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

constexpr std::size_t kBlockEntries = std::size_t{1} << 20;

void EntryStore::add(NameId id) {
  if (used_ == capacity_) {
    // The open section moves to a block with room for it to double.
    const std::size_t open = used_ - start_;
    const std::size_t capacity = std::max(kBlockEntries, 2 * open);
    std::unique_ptr<NameId[]> block(new NameId[capacity]);
    if (open > 0) {
      std::memcpy(block.get(), block_ + start_, open * sizeof(NameId));
    }
    if (start_ == 0 && !blocks_.empty()) {
      blocks_.pop_back();  // it held the open section alone
    }
    block_ = block.get();
    blocks_.push_back(std::move(block));
    capacity_ = capacity;
    used_ = open;
    start_ = 0;
  }
  block_[used_++] = id;
  ++total_;
}

std::span<const NameId> EntryStore::close() {
  const std::span<const NameId> section(block_ + start_, used_ - start_);
  start_ = used_;
  return section;
}

// The message uses lineNumber_ as it stands, so finish() first moves it on to the line that is cut
// short or absent.
bool ReportReader::fail(const std::string& why) {
  failed_ = true;
  error_ = "line " + std::to_string(lineNumber_) + ": " + why;
  return false;
}

NameId ReportReader::addName(std::string_view name) {
  const NameId id = report_.names.add(name);
  // A new name is recognised by a number equal to the table size, which relies on names being
  // numbered densely from 0. The three tables grow together because the callers index them by that
  // number unchecked.
  if (id == report_.sectionOfName.size()) {
    report_.sectionOfName.push_back(kNoSection);
    seenIn_.push_back(kNoSection);
    seenAt_.push_back(0);
  }
  return id;
}

// Sections that follow each other mostly list the same names in the same
// order, so an entry is first compared with the entry after the one that
// matched last in the previous section: one comparison in place of a
// hash and a lookup, for most entries of a large report.
NameId ReportReader::entryName(std::string_view name, SectionId section) {
  if (section > 0) {
    const std::span<const NameId> previous = report_.sectionList[section - 1];
    if (guess_ < previous.size() && same(report_.names.name(previous[guess_]), name)) {
      return previous[guess_++];
    }
  }
  const NameId id = addName(name);
  if (section > 0 && seenIn_[id] == section - 1) {
    guess_ = seenAt_[id] + std::size_t{1};
  }
  return id;
}

bool ReportReader::feed(const char* data, std::size_t size) {
  const char* const end = data + size;
  // The results of line() below are not used: fail() sets failed_, which ends the loop here.
  while (!failed_ && data < end) {
    const void* found = std::memchr(data, '\n', static_cast<std::size_t>(end - data));
    if (found == nullptr) {
      pending_.append(data, end);
      return true;
    }
    const char* const lineEnd = static_cast<const char*>(found);
    if (pending_.empty()) {
      line({data, static_cast<std::size_t>(lineEnd - data)});
    } else {
      pending_.append(data, lineEnd);
      // `whole` owns the bytes that line() views, while pending_ is emptied for the next cut line.
      const std::string whole = std::move(pending_);
      pending_.clear();
      line(whole);
    }
    data = lineEnd + 1;
  }
  return !failed_;
}

bool ReportReader::finish() {
  if (!failed_ && !decided_) {
    ++lineNumber_;
    decide(true);
    --lineNumber_;
  }
  if (failed_) {
    return false;
  }
  if (!pending_.empty()) {
    ++lineNumber_;
    return fail("the report ends inside this line (no line feed): truncated");
  }
  if (lineNumber_ == 0) {
    lineNumber_ = 1;
    return fail("the report is empty");
  }
  if (state_ == State::kInSection) {
    ++lineNumber_;
    return fail("the report ends inside the section of " +
                std::string(report_.names.name(report_.sectionFile.back())) +
                " (no blank line after it): truncated");
  }
  if (state_ == State::kAfterOpenError) {
    ++lineNumber_;
    return fail("the report ends after `Error opening file " + unopenedName_ +
                "` without `Can't parse file`: truncated");
  }
  report_.reportNames = report_.names.size();
  return true;
}

// A line of a report ends in CR before its LF when the report was written
// on Windows, and then every line does. The first line that is not one of
// `Error opening file NAME` and `Can't parse file NAME` tells which: a
// section's first line ends in a blank, an entry in `;`, and the blank line
// is empty, so each ends in CR only in a report whose lines end in CR LF.
// The two lines of a name that could not be opened end in the name, which
// may itself end in CR (`incdeps $'x\r'`), so they are held until a line
// tells; when none does, every line ended in CR and the report is read as
// one written on Windows.
bool ReportReader::line(std::string_view text) {
  ++lineNumber_;
  if (state_ == State::kInSection && decided_ && !crLf_) {
    return inSection(text);  // most lines: an entry of a report written with LF
  }
  if (!decided_) {
    const bool cr = endsWith(text, "\r");
    if (cr && (startsWith(text, kOpenError) || startsWith(text, kParseError))) {
      held_.emplace_back(text);
      return true;
    }
    decide(cr);
    if (failed_) {
      return false;
    }
  }
  return take(text);
}

void ReportReader::decide(bool crLf) {
  decided_ = true;
  crLf_ = crLf;
  const std::size_t after = lineNumber_;
  lineNumber_ -= held_.size() + 1;
  for (const std::string& held : held_) {
    ++lineNumber_;
    if (!take(held)) {
      return;
    }
  }
  held_.clear();
  lineNumber_ = after;
}

bool ReportReader::take(std::string_view text) {
  if (crLf_) {
    if (!endsWith(text, "\r")) {
      return fail("a line without CR in a report whose lines end in CR LF");
    }
    text.remove_suffix(1);
  }
  switch (state_) {
    case State::kBetween:
      return between(text);
    case State::kInSection:
      return inSection(text);
    case State::kAfterOpenError:
      if (!startsWith(text, kParseError) || text.substr(kParseError.size()) != unopenedName_) {
        return fail("expected `Can't parse file " + unopenedName_ + "` after `Error opening file`");
      }
      state_ = State::kBetween;
      return true;
  }
  return true;
}

bool ReportReader::between(std::string_view text) {
  if (startsWith(text, kHeadStart) && text.size() >= kHeadStart.size() + kHeadEnd.size() &&
      endsWith(text, kHeadEnd)) {
    const std::string_view name =
        text.substr(kHeadStart.size(), text.size() - kHeadStart.size() - kHeadEnd.size());
    const NameId id = addName(name);
    if (report_.sectionOfName[id] != kNoSection) {
      return fail("a second section of " + std::string(name));
    }
    report_.sectionOfName[id] = static_cast<SectionId>(report_.sectionFile.size());
    report_.sectionFile.push_back(id);
    guess_ = 0;  // the previous section's first entry
    state_ = State::kInSection;
    return true;
  }
  if (startsWith(text, kOpenError)) {
    unopenedName_ = text.substr(kOpenError.size());
    report_.unopened.push_back(addName(unopenedName_));
    state_ = State::kAfterOpenError;
    return true;
  }
  return fail("expected a section's first line `File NAME includes: ` (ending in a blank)");
}

bool ReportReader::inSection(std::string_view text) {
  const auto section = static_cast<SectionId>(report_.sectionFile.size() - 1);
  if (text.empty()) {
    report_.sectionList.push_back(report_.entries.close());
    state_ = State::kBetween;
    return true;
  }
  if (text.size() < kEntryStart.size() + 1 || std::memcmp(text.data(), "     ", 5) != 0 ||
      text.back() != ';') {
    return fail("expected an entry `     NAME;` or the blank line that ends the section of " +
                std::string(report_.names.name(report_.sectionFile[section])));
  }
  const NameId id = entryName(text.substr(kEntryStart.size(), text.size() - kEntryStart.size() - 1), section);
  if (seenIn_[id] == section) {
    return fail("a second entry " + std::string(report_.names.name(id)) + " in one section");
  }
  seenIn_[id] = section;
  seenAt_[id] = static_cast<std::uint32_t>(report_.entries.open().size());
  report_.entries.add(id);
  return true;
}

}  // namespace query
