// Reading a view's `.incdeps/` files; see view.h. Both are read a block at a
// time and split into NUL-ended fields, and the records are checked as they
// come: the magic first field, the number of fields, sizes in decimal.
#include "view.h"

#include <cstring>
#include <utility>

#include "input.h"

namespace query {

namespace {

/// Splits blocks into NUL-ended fields and hands each record of `width`
/// fields, after the magic field, to `take`.
class RecordReader {
 public:
  // `width` must be at least 1: a record is handed on when the number of collected fields equals
  // it, and that test comes after a field was added.
  RecordReader(std::string magic, std::size_t width) : magic_(std::move(magic)), width_(width) {}

  template <typename Take>
  bool feed(const char* data, std::size_t size, Take&& take) {
    const char* const end = data + size;
    while (data < end) {
      const void* found = std::memchr(data, '\0', static_cast<std::size_t>(end - data));
      if (found == nullptr) {
        // The end of a block may cut a field anywhere. Its start waits here and the next call
        // appends to it, so a field may span several blocks.
        partial_.append(data, end);
        return true;
      }
      const char* const fieldEnd = static_cast<const char*>(found);
      // Two NULs in a row append nothing and still reach field(), so an empty field counts as one;
      // the third field of an `includes` record may be empty.
      partial_.append(data, fieldEnd);
      data = fieldEnd + 1;
      if (!field(take)) {
        return false;
      }
    }
    return true;
  }

  /// "" when the file ended after a whole record, else what is wrong.
  [[nodiscard]] std::string finish() const {
    if (!sawMagic_) {
      return "empty, or no NUL after its first field";
    }
    // Bytes with no NUL after them are left in `partial_`, whole fields of an unfinished record in
    // `fields_`. `records_` counts only complete records, so the cut one is the next.
    if (!partial_.empty() || !fields_.empty()) {
      return "record " + std::to_string(records_ + 1) + ": cut short (truncated)";
    }
    return "";
  }

  [[nodiscard]] const std::string& error() const { return error_; }
  [[nodiscard]] std::size_t records() const { return records_; }

 private:
  template <typename Take>
  bool field(Take&& take) {
    if (!sawMagic_) {
      sawMagic_ = true;
      if (partial_ != magic_) {
        error_ = "does not start with `" + magic_ + "`";
        return false;
      }
      partial_.clear();
      return true;
    }
    fields_.push_back(std::move(partial_));
    // A moved-from string has an unspecified value, so it is emptied before the next field is
    // appended.
    partial_.clear();
    if (fields_.size() == width_) {
      ++records_;
      // `take` gets exactly `width_` fields and returns "" to go on or a reason to stop. The
      // fields are cleared right after, so it must copy what it keeps.
      error_ = take(fields_);
      fields_.clear();
      if (!error_.empty()) {
        error_ = "record " + std::to_string(records_) + ": " + error_;
        return false;
      }
    }
    return true;
  }

  std::string magic_;
  std::size_t width_;
  bool sawMagic_ = false;
  std::string partial_;
  std::vector<std::string> fields_;
  std::size_t records_ = 0;
  std::string error_;
};

/// Reads `path` as records of `width` fields after `magic`.
template <typename Take>
std::string readRecords(const std::string& path, const std::string& magic, std::size_t width, Take&& take) {
  RecordReader reader(magic, width);
  bool ok = true;
  std::string error = readBlocks(path, [&](const char* data, std::size_t size) {
    ok = reader.feed(data, size, take);
    return ok;
  });
  if (!error.empty()) {
    return error;
  }
  // finish() is asked only when no record was refused; after a refusal, error() holds the actual
  // reason.
  error = ok ? reader.finish() : reader.error();
  return error.empty() ? "" : path + ": " + error;
}

// Accepts digits only, no sign or blank. Eighteen digits give at most 10^18 - 1, which fits in 64
// signed bits, so the sum needs no overflow check. On failure `size` may hold a partial value:
// "12x" leaves 12.
bool parseSize(const std::string& text, std::int64_t& size) {
  if (text.empty() || text.size() > 18) {
    return false;
  }
  size = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') {
      return false;
    }
    size = size * 10 + (c - '0');
  }
  return true;
}

}  // namespace

NameId addToReport(Report& report, std::string_view name) {
  const NameId id = report.names.add(name);
  // A number equal to the table's size is a new name's; adding its entry at once keeps
  // `sectionOfName` at one entry per name.
  if (id == report.sectionOfName.size()) {
    report.sectionOfName.push_back(kNoSection);
  }
  return id;
}

std::string readView(const std::string& dir, Report& report, View& view) {
  return readRecordsIn(dir + "/.incdeps", report, view);
}

// Edges are held as pairs until both files are read, since `files` may add names and the index
// needs their final number. After an error, names already added stay in `report`.
std::string readRecordsIn(const std::string& dir, Report& report, View& view) {
  std::vector<std::pair<NameId, NameId>> edges;
  std::string error = readRecords(dir + "/includes", "incdeps-view includes 1", 3,
                                  [&](const std::vector<std::string>& f) -> std::string {
                                    const NameId from = addToReport(report, f[0]);
                                    const NameId to = addToReport(report, f[2].empty() ? f[1] : f[2]);
                                    edges.emplace_back(from, to);
                                    return "";
                                  });
  if (!error.empty()) {
    return error;
  }
  error = readRecords(dir + "/files", "incdeps-view files 1", 2,
                      [&](const std::vector<std::string>& f) -> std::string {
                        std::int64_t bytes = 0;
                        if (!parseSize(f[1], bytes)) {
                          return "the size of " + f[0] + " is not a decimal number: " + f[1];
                        }
                        const NameId id = addToReport(report, f[0]);
                        // Numbers need not arrive in order, so the gap is filled with -1, meaning
                        // no size. A path listed twice keeps its last size.
                        if (view.size.size() <= id) {
                          view.size.resize(id + 1, -1);
                        }
                        view.size[id] = bytes;
                        return "";
                      });
  if (!error.empty()) {
    return error;
  }
  // The edges by includer, each includer's in directive order: a counting sort.
  const std::size_t names = report.names.size();
  view.size.resize(names, -1);
  view.directStart.assign(names + 1, 0);
  for (const auto& edge : edges) {
    // Counting one slot up makes the running sums starts. With three names and edges 0->2, 2->1,
    // 0->1 the counts 0,2,0,1 become 0,2,2,3: name 0 has places 0 and 1, name 1 none, name 2 place
    // 2.
    ++view.directStart[edge.first + 1];
  }
  for (std::size_t i = 0; i < names; ++i) {
    view.directStart[i + 1] += view.directStart[i];
  }
  view.direct.resize(edges.size());
  // A cursor per includer, copied so that `directStart` stays intact. Taking edges in reading
  // order keeps each includer's order: the example fills `direct` with 2,1,1.
  std::vector<std::size_t> next(view.directStart.begin(), view.directStart.end() - 1);
  for (const auto& edge : edges) {
    view.direct[next[edge.first]++] = edge.second;
  }
  return "";
}

}  // namespace query
