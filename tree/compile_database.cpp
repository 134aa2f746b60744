// Reading a compile database; see compile_database.h.
//
// The JSON is read in one pass by a loop over what the text may have next
// (a value, an array's element, an object's member...) with the open
// arrays and objects on a stack of their own, so that no input can make it
// recurse; the entries are taken as their members come. Where an error is
// found and which message it gets follow Python's json module, so that
// incdeps-view, which reads databases with it, says the same of the same
// text: an unterminated string is said at its opening quote, a number is
// the longest that the grammar gives, and what follows it is judged on its
// own ("01" is 0, then a 1 where none may be).
#include "compile_database.h"

#include <memory>

#include "messages.h"

#include <algorithm>
#include <iterator>

namespace incdepstree {
namespace {

/// Where the first byte that does not belong to well-formed UTF-8 is in
/// `text`, or npos.
std::size_t firstBadUtf8(std::string_view text) {
  // Plain char may be signed, which would make bytes from 0x80 up negative and break the range
  // tests below.
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
  std::size_t at = 0;
  while (at < text.size()) {
    const unsigned char lead = byte(at);
    if (lead < 0x80) {
      ++at;
      continue;
    }
    // The lead byte gives the length and the range of the second byte.
    std::size_t length = 0;
    // The usual range of a continuation byte, narrowed below for the four lead bytes that would
    // otherwise let in forbidden code points.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII characters.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      // After 0xE0 a second byte below 0xA0 would be an overlong form; after 0xED one above 0x9F
      // would encode a surrogate, U+D800 to U+DFFF.
      low = lead == 0xE0 ? 0xA0 : 0x80;
      high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      // After 0xF0 a second byte below 0x90 would be an overlong form; after 0xF4 one above 0x8F
      // would pass U+10FFFF, the last code point.
      low = lead == 0xF0 ? 0x90 : 0x80;
      high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
      return at;
    }
    // The length is tested first, so a sequence cut off by the end of the text is refused before
    // its missing bytes are read. The position given is that of the lead byte, not of the byte
    // that breaks the sequence.
    if (at + length > text.size() || byte(at + 1) < low || byte(at + 1) > high) {
      return at;
    }
    for (std::size_t next = 2; next < length; ++next) {
      if (byte(at + next) < 0x80 || byte(at + next) > 0xBF) {
        return at;
      }
    }
    at += length;
  }
  return std::string_view::npos;
}

// Appends the code point in the shortest form: 0xE9 gives the bytes C3 A9. Surrogates are not
// refused, since string() passes lone ones here to be kept as three bytes.
void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// What an entry's member held, the last time its name came.
struct Field {
  // kMissing and kOther are kept apart because an absent "arguments" lets "command" be used, while
  // one of the wrong type makes the entry wrong.
  enum class Kind : std::uint8_t { kMissing, kString, kStrings, kOther };
  Kind kind = Kind::kMissing;
  std::string text;
  std::vector<std::string> items;
};

class DatabaseReader {
 public:
  // Neither the text nor the base is copied, so both must outlive the reader. A reader serves one
  // read, since read() does not reset the position, the stack or the errors.
  DatabaseReader(std::string_view text, const std::string& base) : text_(text), base_(base) {}

  bool read(std::vector<CompileEntry>& entries, std::string& error);

 private:
  // An opening bracket and a comma lead to different states: kFirstElement accepts "]" at once,
  // kValue does not. So "[]" passes, while "[1,]" fails at the bracket with "expected a value";
  // kFirstKey and kKey do the same for objects.
  enum class Next : std::uint8_t {
    kValue,
    kFirstElement,
    kAfterElement,
    kFirstKey,
    kKey,
    kAfterMember,
    kEnd
  };
  enum class ValueKind : std::uint8_t { kString, kOther, kArray, kObject };

  // Gives false so that a caller can return the failure in one statement. The message is kept as a
  // pointer, so it must be a string that lasts, such as a literal.
  bool fail(std::size_t at, const char* what) {
    errorAt_ = at;
    error_ = what;
    return false;
  }
  void skipBlanks() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  // The innermost open bracket alone decides what may follow a value, which is why close() must
  // pop it before this is called.
  [[nodiscard]] Next afterValue() const {
    if (open_.empty()) {
      return Next::kEnd;
    }
    return open_.back() == '[' ? Next::kAfterElement : Next::kAfterMember;
  }
  bool parse();
  bool value(Next& next);
  bool key();
  bool string(std::string& out);
  bool hex4(std::size_t at, std::uint32_t& code) const;
  bool number();
  void close();

  // The database, as the values come.
  void valueStarts(ValueKind kind, std::size_t at);
  void entryEnds();
  // Keeps the first finding and lets the parse go on, because a JSON error further down has
  // precedence. Once it is set, key(), valueStarts() and entryEnds() stop collecting.
  void wrong(std::size_t at, const char* what) {
    if (wrongWhat_ == nullptr) {
      wrongAt_ = at;
      wrongWhat_ = what;
    }
  }

  std::string_view text_;
  const std::string& base_;
  std::size_t at_ = 0;
  std::vector<char> open_;  // '[' or '{' for each array or object open, outermost first
  // Holds the last string read, whether a member name or a value, so it must be used before the
  // next call of string().
  std::string scratch_;
  std::size_t errorAt_ = 0;
  const char* error_ = nullptr;

  std::vector<CompileEntry>* entries_ = nullptr;
  std::size_t wrongAt_ = 0;
  const char* wrongWhat_ = nullptr;  // the first thing found that no database has
  std::size_t entryAt_ = 0;
  // One set serves all the entries in turn. Only the kinds are reset between entries, so text and
  // items mean something only when the kind says so.
  Field directory_, file_, arguments_, command_;
  Field* member_ = nullptr;  // the entry's field whose value comes next, if it is one
  bool inArguments_ = false;
};

bool DatabaseReader::read(std::vector<CompileEntry>& entries, std::string& error) {
  entries.clear();
  entries_ = &entries;
  // The mark is stepped over rather than cut off, so positions still count from the start of the
  // text.
  if (text_.substr(0, 3) == "\xEF\xBB\xBF") {
    at_ = 3;
  }
  // The whole text is checked before any of it is parsed, so a bad byte near the end is reported
  // ahead of a syntax error near the start.
  const std::size_t bad = firstBadUtf8(text_);
  bool good = bad == std::string_view::npos ? parse() : fail(bad, "not UTF-8");
  const char* prefix = "bad JSON: ";
  // Looked at only after a parse that succeeded, which puts JSON errors before those of the
  // database.
  if (good && wrongWhat_ != nullptr) {
    good = false;
    errorAt_ = wrongAt_;
    error_ = wrongWhat_;
    prefix = "not a compile database: ";
  }
  if (!good) {
    // Entries that ended before the error have already been added, and a failed read must not
    // leave them behind.
    entries.clear();
    const auto line =
        1 + std::count(text_.begin(), text_.begin() + static_cast<std::ptrdiff_t>(errorAt_), '\n');
    error = prefix + std::string(error_) + " at line " + std::to_string(line);
  }
  return good;
}

// Each turn skips blanks, then consumes some text or returns, so the loop ends. The state says
// what may come next, and the brackets still open are in open_, so nesting uses no call stack.
bool DatabaseReader::parse() {
  Next next = Next::kValue;
  for (;;) {
    skipBlanks();
    const char c = at_ < text_.size() ? text_[at_] : '\0';
    // Tells the end of the text from a NUL byte in it, as c is zero for both.
    const bool more = at_ < text_.size();
    switch (next) {
      case Next::kFirstElement:
        if (more && c == ']') {
          ++at_;
          close();
          next = afterValue();
          break;
        }
        // Anything but "]" must be the first element, which is read as any other value.
        [[fallthrough]];
      case Next::kValue:
        if (!value(next)) {
          return false;
        }
        break;
      case Next::kAfterElement:
      case Next::kAfterMember: {
        const char end = next == Next::kAfterElement ? ']' : '}';
        if (more && c == ',') {
          ++at_;
          // After a comma the first-element and first-key states are not used again, so a closing
          // bracket there is an error.
          next = next == Next::kAfterElement ? Next::kValue : Next::kKey;
        } else if (more && c == end) {
          ++at_;
          close();
          next = afterValue();
        } else {
          return fail(at_, "expected ','");
        }
        break;
      }
      case Next::kFirstKey:
        if (more && c == '}') {
          ++at_;
          close();
          next = afterValue();
          break;
        }
        [[fallthrough]];
      case Next::kKey:
        if (!more || c != '"') {
          return fail(at_, "expected a member name in quotes");
        }
        if (!key()) {
          return false;
        }
        next = Next::kValue;
        break;
      case Next::kEnd:
        // Blanks are already skipped here, so whatever is left is a second value or stray text.
        return more ? fail(at_, "more text after the value") : true;
    }
  }
}

bool DatabaseReader::value(Next& next) {
  const std::size_t start = at_;
  if (at_ == text_.size()) {
    return fail(at_, "expected a value");
  }
  const char c = text_[at_];
  if (c == '[' || c == '{') {
    static_assert(kDeepestNesting == 256, "the message says the limit");
    // Tested before the push: 256 brackets may be open at once, and the 257th is refused.
    if (open_.size() >= kDeepestNesting) {
      return fail(at_, "nested deeper than 256");
    }
    // Called before the push, so that the depth valueStarts() sees counts just the arrays and
    // objects around this value.
    valueStarts(c == '[' ? ValueKind::kArray : ValueKind::kObject, start);
    open_.push_back(c);
    ++at_;
    next = c == '[' ? Next::kFirstElement : Next::kFirstKey;
    return true;
  }
  if (c == '"') {
    if (!string(scratch_)) {
      return false;
    }
    // Called after the string is read, because valueStarts() takes its text from scratch_.
    valueStarts(ValueKind::kString, start);
  } else if (c == '-' || isDigit(c)) {
    if (!number()) {
      return fail(start, "expected a value");
    }
    valueStarts(ValueKind::kOther, start);
  } else {
    bool known = false;
    for (const std::string_view word : {"true", "false", "null"}) {
      // Only the word itself is matched; in "nullx" the "x" is left for the next state, which
      // refuses it.
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        known = true;
        break;
      }
    }
    if (!known) {
      return fail(start, "expected a value");
    }
    valueStarts(ValueKind::kOther, start);
  }
  next = afterValue();
  return true;
}

bool DatabaseReader::key() {
  if (!string(scratch_)) {
    return false;
  }
  // Two open brackets mean a member of an entry itself, so a "file" inside a nested object is not
  // taken for the entry's. The name is compared after its escapes are decoded, and an unknown one
  // gives null, which makes valueStarts() pass over its value.
  if (wrongWhat_ == nullptr && open_.size() == 2 && open_[0] == '[') {
    member_ = scratch_ == "directory"   ? &directory_
              : scratch_ == "file"      ? &file_
              : scratch_ == "arguments" ? &arguments_
              : scratch_ == "command"   ? &command_
                                        : nullptr;
  }
  skipBlanks();
  if (at_ == text_.size() || text_[at_] != ':') {
    return fail(at_, "expected ':'");
  }
  ++at_;
  return true;
}

// Reads four bytes without testing the end of the text, so the caller must have made sure they are
// there.
bool DatabaseReader::hex4(std::size_t at, std::uint32_t& code) const {
  code = 0;
  for (std::size_t end = at + 4; at < end; ++at) {
    const char c = text_[at];
    code <<= 4;
    if (isDigit(c)) {
      code |= static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      code |= static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      code |= static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
  }
  return true;
}

bool DatabaseReader::string(std::string& out) {
  const std::size_t open = at_++;
  out.clear();
  for (;;) {
    const std::size_t from = at_;
    // Copies runs of plain bytes at once. The cast keeps bytes from 0x80 up, which may be negative
    // as char, from looking like control characters.
    while (at_ < text_.size() && text_[at_] != '"' && text_[at_] != '\\' &&
           static_cast<unsigned char>(text_[at_]) >= 0x20) {
      ++at_;
    }
    out.append(text_, from, at_ - from);
    if (at_ == text_.size()) {
      return fail(open, "unterminated string");
    }
    const char c = text_[at_];
    if (c == '"') {
      ++at_;
      return true;
    }
    if (c != '\\') {
      return fail(at_, "control character in a string");
    }
    const std::size_t slash = at_;
    if (slash + 1 == text_.size()) {
      return fail(open, "unterminated string");
    }
    const char escaped = text_[slash + 1];
    if (escaped != 'u') {
      static constexpr std::string_view kFrom = "\"\\/bfnrt";
      static constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
      // The two strings run in parallel: "n" is at index 5 of the first, and a line feed at index
      // 5 of the second. A change to one needs the same change to the other.
      const std::size_t which = kFrom.find(escaped);
      if (which == std::string_view::npos) {
        return fail(slash, "bad escape in a string");
      }
      out += kTo[which];
      at_ = slash + 2;
      continue;
    }
    // Four hex digits, with at least one byte after them; a high surrogate
    // followed by an escaped low one is one code point.
    std::uint32_t code = 0;
    if (slash + 6 >= text_.size() || !hex4(slash + 2, code)) {
      return fail(slash, "bad \\u escape in a string");
    }
    at_ = slash + 6;
    // A second escape that is not a low surrogate is not consumed here; the next turn of the loop
    // reads it on its own.
    if (code >= 0xD800 && code <= 0xDBFF && at_ + 6 < text_.size() && text_[at_] == '\\' &&
        text_[at_ + 1] == 'u') {
      std::uint32_t low = 0;
      if (!hex4(at_ + 2, low)) {
        return fail(at_, "bad \\u escape in a string");
      }
      if (low >= 0xDC00 && low <= 0xDFFF) {
        // Each half gives ten bits: D83D and DE00 make 0x10000 + 0xF400 + 0x200, which is U+1F600.
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        at_ += 6;
      }
    }
    appendUtf8(out, code);
  }
}

// Moves past the number without keeping its value, as no field of an entry is one. False means
// that no digit follows the optional minus sign.
bool DatabaseReader::number() {
  const auto digitAt = [&](std::size_t at) { return at < text_.size() && isDigit(text_[at]); };
  if (text_[at_] == '-') {
    ++at_;
  }
  if (!digitAt(at_)) {
    return false;
  }
  // A leading zero stands alone, so further digits are taken only after another digit.
  if (text_[at_++] != '0') {
    while (digitAt(at_)) {
      ++at_;
    }
  }
  // The point is taken only with a digit after it: of "1.x" just the "1" is the number, and the
  // point is left for the next state.
  if (at_ < text_.size() && text_[at_] == '.' && digitAt(at_ + 1)) {
    at_ += 2;
    while (digitAt(at_)) {
      ++at_;
    }
  }
  if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
    // Looks ahead without moving at_, so that in "1e+" the number ends before the "e" when no
    // digit follows.
    std::size_t after = at_ + 1;
    if (after < text_.size() && (text_[after] == '+' || text_[after] == '-')) {
      ++after;
    }
    if (digitAt(after)) {
      at_ = after;
      while (digitAt(at_)) {
        ++at_;
      }
    }
  }
  return true;
}

// The depth left after the pop tells what ended: at two it was a member's array or object, at one
// an entry. An array nested in "arguments" leaves three, so the rest of the arguments are still
// seen as such.
void DatabaseReader::close() {
  open_.pop_back();
  if (open_.size() == 2) {
    inArguments_ = false;
  } else if (open_.size() == 1 && open_[0] == '[') {
    entryEnds();
  }
}

void DatabaseReader::valueStarts(ValueKind kind, std::size_t at) {
  if (wrongWhat_ != nullptr) {
    return;
  }
  // The depth gives the value its role: 0 is the database, 1 an entry, 2 a member of an entry, 3
  // an element of a member's value. Deeper values are passed over.
  const std::size_t depth = open_.size();
  if (depth == 0) {
    if (kind != ValueKind::kArray) {
      wrong(at, "expected an array");
    }
  } else if (depth == 1) {
    if (kind != ValueKind::kObject) {
      wrong(at, "an entry that is not an object");
      return;
    }
    entryAt_ = at;
    for (Field* field : {&directory_, &file_, &arguments_, &command_}) {
      // Without this an entry that lacks a field would take the one of the entry before it.
      field->kind = Field::Kind::kMissing;
    }
    member_ = nullptr;
  } else if (depth == 2 && member_ != nullptr) {
    Field& field = *member_;
    // Cleared so that the name applies to this one value.
    member_ = nullptr;
    if (kind == ValueKind::kString && &field != &arguments_) {
      field.kind = Field::Kind::kString;
      field.text = scratch_;
    } else if (kind == ValueKind::kArray && &field == &arguments_) {
      field.kind = Field::Kind::kStrings;
      // A repeated "arguments" starts afresh instead of adding to the first one's words.
      field.items.clear();
      // The kind alone would not do: in {"arguments": ["cc"], "output": ["x"]} it is still
      // kStrings when "x" comes, which would then be added to the command's words.
      inArguments_ = true;
    } else {
      field.kind = Field::Kind::kOther;
    }
  } else if (depth == 3 && inArguments_ && arguments_.kind == Field::Kind::kStrings) {
    if (kind == ValueKind::kString) {
      arguments_.items.push_back(scratch_);
    } else {
      // One element that is not a string spoils the whole array; later strings no longer pass the
      // test above, and entryEnds() reports it.
      arguments_.kind = Field::Kind::kOther;
    }
  }
}

// Runs when the entry's object closes, since its members may come in any order and a later one
// replaces an earlier one of the same name.
void DatabaseReader::entryEnds() {
  if (wrongWhat_ != nullptr) {
    return;
  }
  if (directory_.kind != Field::Kind::kString) {
    return wrong(entryAt_, "an entry without a string \"directory\"");
  }
  if (file_.kind != Field::Kind::kString) {
    return wrong(entryAt_, "an entry without a string \"file\"");
  }
  std::vector<std::string> words;
  if (arguments_.kind == Field::Kind::kStrings) {
    // The moved-from items are not read again before valueStarts() clears them for the next array.
    words = std::move(arguments_.items);
  } else if (arguments_.kind != Field::Kind::kMissing) {
    // A bad "arguments" is an error even beside a good "command", whereas a bad "command" is not
    // looked at when "arguments" is good.
    return wrong(entryAt_, "\"arguments\" that is not an array of strings");
  } else if (command_.kind == Field::Kind::kString) {
    words = splitCommand(command_.text);
  } else if (command_.kind != Field::Kind::kMissing) {
    return wrong(entryAt_, "\"command\" that is not a string");
  } else {
    return wrong(entryAt_, R"(an entry with neither "arguments" nor "command")");
  }
  CompileEntry entry;
  // The directory comes first, as the file and the options are joined to the result: base
  // "/p/out", directory "sub" and file "a.c" give "/p/out/sub" and "/p/out/sub/a.c".
  entry.directory = joinedPath(base_, directory_.text);
  entry.file = joinedPath(entry.directory, file_.text);
  entry.options = buildOptions(words, entry.directory);
  entries_->push_back(std::move(entry));
}

}  // namespace

bool parseCompileDatabase(std::string_view text, const std::string& base, std::vector<CompileEntry>& entries,
                          std::string& error) {
  // The reader is a temporary that lives until read() returns, so the view and the reference it
  // holds stay valid throughout.
  return DatabaseReader(text, base).read(entries, error);
}

bool readCompileDatabase(treedisk::Disk& disk, const std::string& build, std::vector<CompileEntry>& entries,
                         std::string& error) {
  treedisk::Status status;
  platform::ErrorCode failure = 0;
  std::string path = build;
  // When this does not find a directory, the path is used as given, and opening it decides whether
  // it can be read.
  if (disk.status(build, true, status, failure) && status.kind == treedisk::Kind::kDirectory) {
    path = build + "/compile_commands.json";
  }
  std::string text;
  std::string real;
  std::unique_ptr<platform::InputFile> input = disk.open(path, failure);
  // The real path is what a relative "directory" is resolved against below, while messages show
  // the path as it was asked for.
  if (input != nullptr && disk.realPath(path, real, failure)) {
    char block[65536];
    for (;;) {
      const platform::IoResult got = input->read(block, sizeof block);
      if (got.error != 0) {
        failure = got.error;
        break;
      }
      // Only a read of zero bytes ends the loop; a short one is followed by another.
      if (got.bytes == 0) {
        break;
      }
      text.append(block, got.bytes);
    }
  }
  // A read that fails midway also ends here, so a partial text is not parsed; entries are then
  // left as the caller passed them.
  if (input == nullptr || failure != 0) {
    error = shown(path) + ": cannot be read: " + platform::errorText(failure);
    return false;
  }
  std::string wrong;
  if (!parseCompileDatabase(text, treedisk::directoryOf(real), entries, wrong)) {
    error = shown(path) + ": " + wrong;
    return false;
  }
  return true;
}

}  // namespace incdepstree
