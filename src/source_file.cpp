// Reading one named file and recording its include directives; see source_file.h.
#include "source_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "output.h"

namespace {

constexpr char kBlank = ' ';
constexpr char kTab = '\t';
constexpr char kEndOfContents = '\x1a';

// Blocks are read after the unfinished rest of the previous ones. The rest
// is shorter than a piece plus the carriage return and line feed that may
// end it, so it always fits in front of a block.
constexpr std::size_t kCarryLength = SourceFile::kPieceLength + 2;
constexpr std::size_t kBlockLength = std::size_t{1} << 18;
constexpr std::size_t kBufferLength = kCarryLength + kBlockLength;

// One thread reads one file at a time, so one buffer serves every reader.
char readBuffer[kBufferLength];

/// Skips blanks, then tabs, from `pos`: a blank after a tab is not skipped.
std::ptrdiff_t skipBlanksThenTabs(std::string_view piece, std::ptrdiff_t pos) {
  const auto size = static_cast<std::ptrdiff_t>(piece.size());
  while (pos < size && piece[static_cast<std::size_t>(pos)] == kBlank) {
    ++pos;
  }
  while (pos < size && piece[static_cast<std::size_t>(pos)] == kTab) {
    ++pos;
  }
  return pos;
}

/// The byte `c` in each of the eight bytes of a word.
constexpr std::uint64_t everyByte(char c) { return 0x0101010101010101U * static_cast<unsigned char>(c); }

/// 0x80 in each byte of `word` that is zero, 0 in every other byte; exact,
/// since no carry crosses from one byte into the next.
constexpr std::uint64_t zeroBytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fU;
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}

/// The index, in memory order, of the first byte marked by zeroBytes.
std::size_t firstByte(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little) {
    return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
  } else {
    return static_cast<std::size_t>(std::countl_zero(marks)) / 8;
  }
}

/// From `pos` in data[0, size): blanks, then tabs, then a name in "..." or
/// <...> closed by its own delimiter before the first NUL and, with
/// `lineFeedEnds`, before the first line feed. On yes, `name` views the text
/// between the delimiters. `end` becomes where the search stopped: everything
/// before it was looked at.
template <bool lineFeedEnds>
bool nameAt(const char* data, std::size_t size, std::size_t pos, std::string_view& name, std::size_t& end) {
  while (pos < size && data[pos] == kBlank) {
    ++pos;
  }
  while (pos < size && data[pos] == kTab) {
    ++pos;
  }
  end = pos;
  if (pos >= size || (data[pos] != '"' && data[pos] != '<')) {
    return false;
  }
  const char closing = data[pos] == '"' ? '"' : '>';
  std::size_t stop = pos + 1;
  // Eight bytes at a time while they lie inside, then byte by byte.
  for (; stop + 8 <= size; stop += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + stop, 8);
    std::uint64_t found =
        zeroBytes(word ^ everyByte('"')) | zeroBytes(word ^ everyByte('>')) | zeroBytes(word);
    if (lineFeedEnds) {
      found |= zeroBytes(word ^ everyByte('\n'));
    }
    if (found != 0) {
      stop += firstByte(found);
      break;
    }
  }
  if (stop + 8 > size) {
    for (; stop < size; ++stop) {
      const char c = data[stop];
      if (c == '"' || c == '>' || c == '\0' || (lineFeedEnds && c == '\n')) {
        break;
      }
    }
  }
  end = stop;
  if (stop >= size || data[stop] != closing) {
    return false;
  }
  name = {data + pos + 1, stop - pos - 1};
  return true;
}

/// The directive that nearly every include line is: "#include", one blank
/// and a name in "..." or <...> at the very start of the piece at `at`, the
/// name closed directly before the line feed. On yes, `name` views the name
/// and `next` is where the next line, and so a piece, starts. On no, nothing
/// is decided: the piece is left to the general search, which finds every
/// directive this finds and the others. The name is searched for as nameAt
/// does, a word at a time, but only while whole words lie in the piece.
bool plainDirectiveAt(const char* data, std::size_t at, std::size_t end, std::string_view& name,
                      std::size_t& next) {
  const std::size_t pieceEnd = std::min(end, at + SourceFile::kPieceLength);
  const std::size_t from = at + 10;  // after "#include", the blank and the delimiter
  if (pieceEnd - at < 18 || std::memcmp(data + at, "#include", 8) != 0 || data[at + 8] != kBlank ||
      (data[at + 9] != '"' && data[at + 9] != '<')) {
    return false;
  }
  const char closing = data[at + 9] == '"' ? '"' : '>';
  for (std::size_t stop = from; stop + 8 <= pieceEnd; stop += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, data + stop, 8);
    const std::uint64_t found = zeroBytes(word ^ everyByte('"')) | zeroBytes(word ^ everyByte('>')) |
                                zeroBytes(word) | zeroBytes(word ^ everyByte('\n'));
    if (found != 0) {
      stop += firstByte(found);
      if (data[stop] != closing || stop + 1 >= end || data[stop + 1] != '\n') {
        return false;
      }
      name = {data + from, stop - from};
      next = stop + 2;
      return true;
    }
  }
  return false;
}

/// The position just past the last line feed in data[from, to), or `none`.
/// Searched backwards: a line end is usually close to where the search starts.
std::size_t afterLastLineFeed(const char* data, std::size_t from, std::size_t to, std::size_t none) {
  for (std::size_t at = to; at > from; --at) {
    if (data[at - 1] == '\n') {
      return at;
    }
  }
  return none;
}

}  // namespace

SourceFile::SourceFile() : SourceFile(graph, standardOutput) {}

SourceFile::SourceFile(IncludeGraph& graph, Output& out)
    : SourceFile(graph, out, platform::fileSystem(), platform::standardError()) {}

SourceFile::SourceFile(IncludeGraph& graph, Output& out, platform::FileSystem& files,
                       platform::OutputChannel& errors)
    : graph_(graph), out_(out), files_(files), errors_(errors) {}

void SourceFile::open(const char* name) {
  // A reader may be used again: nothing of an earlier file carries over.
  file_.reset();
  fileIndex_ = -1;
  fileName_ = name;
  readFailed_ = false;
  readToEnd_ = false;
  firstPending_ = false;
  // The file is read as bytes: the reader itself turns CR LF into LF and
  // stops at 0x1A, so the result is the same on every platform.
  file_ = files_.openForReading(name);
  if (file_ != nullptr) {
    // The first read is made now, where scan's first read would go: where
    // a directory opens without complaint, that read is what tells one, and
    // a directory is a name that did not open.
    first_ = file_->read(readBuffer, kBufferLength);
    firstPending_ = true;
    if (first_.error != 0 && first_.directory) {
      file_.reset();
      firstPending_ = false;
    }
  }
  if (file_ == nullptr) {
    out_.write("Error opening file ");
    out_.write(fileName_);
    out_.write("\n");
    return;
  }
  fileIndex_ = graph_.addFile(fileName_, true);
}

void SourceFile::scan() {
  if (fileIndex_ == -1) {
    out_.write("Can't parse file ");
    out_.write(fileName_);
    out_.write("\n");
    return;
  }
  char* const buffer = readBuffer;
  std::size_t begin = 0;
  std::size_t end = 0;
  bool atEnd = false;
  while (!atEnd) {
    // The unfinished rest moves to the front only when the room behind it
    // runs short, so that many short reads (a pipe) do not move it each time.
    if (kBufferLength - end < kBlockLength / 2) {
      std::memmove(buffer, buffer + begin, end - begin);
      end -= begin;
      begin = 0;
    }
    const std::size_t fresh = end;
    std::size_t got = readSome(buffer + end, kBufferLength - end);
    atEnd = got == 0;
    if (const void* stop = std::memchr(buffer + end, kEndOfContents, got)) {
      got = static_cast<std::size_t>(static_cast<const char*>(stop) - (buffer + end));
      atEnd = true;
    }
    end += got;
    begin = examinePieces(buffer, begin, fresh, end, atEnd);
  }
  readToEnd_ = !readFailed_;
}

// A directive piece starts with blanks, tabs and "#", so pieces are found
// from their "#": one fast search skips all the text between two "#", instead
// of stopping at every line. A "#" directly after the line's start (or after
// its blanks and tabs) starts the line's first piece. Any other "#" can only
// start a later piece of a long line; those start at multiples of the piece
// length from the line's start, which is then looked up.
std::size_t SourceFile::examinePieces(const char* data, std::size_t begin, std::size_t fresh, std::size_t end,
                                      bool atEnd) {
  // `begin` is where a piece starts. Unless the file ends here, the last
  // piece may go on in the next block, so it is left for then.
  const std::size_t lastLine = afterLastLineFeed(data, std::max(begin, fresh), end, begin);
  const std::size_t limit = atEnd ? end : lastLine + (end - lastLine) / kPieceLength * kPieceLength;

  // No line feed lies in [lineStart, lineKnownUpTo), and lineStart is where a
  // piece starts: the start of a line or `begin`.
  std::size_t lineStart = begin;
  std::size_t lineKnownUpTo = begin;
  std::string_view names[IncludeGraph::kIncludesAtOnce];
  std::size_t named = 0;
  auto take = [&](std::string_view name) {
    // The names are handed on in groups, looked up together; they view the
    // buffer, which stays as it is until this call returns.
    names[named++] = name;
    if (named == IncludeGraph::kIncludesAtOnce) {
      graph_.addIncludes(fileIndex_, names, named);
      named = 0;
    }
  };
  for (std::size_t hash = begin; hash < limit; ++hash) {
    // Where directives follow one another the next "#" is a byte or two
    // away, closer than a library search pays for.
    if (data[hash] != '#' && (hash + 1 == limit || data[++hash] != '#')) {
      const void* found = std::memchr(data + hash, '#', limit - hash);
      if (found == nullptr) {
        break;
      }
      hash = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    }
    if (hash == begin || data[hash - 1] == '\n') {
      // A "#" that starts a line starts a piece; lines of plain directives
      // are taken one after the other, without searching for the "#".
      std::string_view name;
      std::size_t next = hash;
      while (next < limit && plainDirectiveAt(data, next, end, name, next)) {
        take(name);
      }
      if (next != hash) {
        lineStart = lineKnownUpTo = next;
        hash = next - 1;  // the next line's first byte is looked at next
        continue;
      }
    }
    if (end - hash < 8 || std::memcmp(data + hash, "#include", 8) != 0) {
      continue;  // not even the keyword: no directive, whatever its piece is
    }
    std::size_t indent = hash;
    while (indent > begin && data[indent - 1] == kTab) {
      --indent;
    }
    while (indent > begin && data[indent - 1] == kBlank) {
      --indent;
    }
    std::size_t pieceStart = indent;
    if ((indent == begin || data[indent - 1] == '\n') && hash - indent < kPieceLength) {
      lineStart = indent;
    } else {
      lineStart = afterLastLineFeed(data, lineKnownUpTo, hash, lineStart);
      pieceStart = lineStart + (hash - lineStart) / kPieceLength * kPieceLength;
      if (pieceStart < indent) {
        lineKnownUpTo = hash;
        continue;  // other text stands before the "#" in its piece
      }
    }
    lineKnownUpTo = hash;
    // The piece ends at its line end or after kPieceLength characters; the
    // name must close before either, so the search for it stops at a line
    // feed and needs no line end found first. A carriage return before that
    // line feed cannot close a name either.
    const std::size_t pieceEnd = std::min(end, pieceStart + kPieceLength);
    std::string_view name;
    std::size_t searched = 0;
    if (nameAt<true>(data, pieceEnd, hash + 8, name, searched)) {
      take(name);
    }
    // No "#" before `searched` starts a piece: all of it lies in this piece,
    // after its "#include". The byte at `searched` was looked at too, and is
    // no "#", unless the search stopped at the end of the piece.
    hash = std::max(hash, searched < pieceEnd ? searched : pieceEnd - 1);
  }
  graph_.addIncludes(fileIndex_, names, named);
  return limit;
}

std::size_t SourceFile::readSome(char* into, std::size_t size) {
  if (readFailed_) {
    return 0;
  }
  platform::IoResult result;
  if (firstPending_) {
    // Made by open, into the start of the buffer, which is where the first
    // call asks for it.
    firstPending_ = false;
    result = first_;
  } else {
    result = file_->read(into, size);
  }
  if (result.error != 0) {
    // What was read before the error has been examined; the rest of the
    // file is lost, and the user is told.
    readFailed_ = true;
    writeDiagnostic(errors_, "error reading " + fileName_ + ": " + platform::errorText(result.error));
    return 0;
  }
  return std::min(result.bytes, size);
}

bool SourceFile::isIncludeLine(std::string_view piece, std::ptrdiff_t& pos) {
  static constexpr std::string_view kKeyword = "include";
  pos = skipBlanksThenTabs(piece, 0);
  const std::string_view rest = piece.substr(static_cast<std::size_t>(pos));
  // A NUL in the piece ends it; it matches neither "#" nor the keyword.
  if (rest.size() < 1 + kKeyword.size() || rest[0] != '#' || rest.substr(1, kKeyword.size()) != kKeyword) {
    return false;
  }
  pos += static_cast<std::ptrdiff_t>(1 + kKeyword.size());
  return true;
}

bool SourceFile::getIncludeName(std::string_view piece, std::string_view& name, std::ptrdiff_t pos) {
  // A NUL in the piece ends the text that can be seen.
  const std::string_view visible = piece.substr(0, piece.find('\0'));
  if (pos < 0 || static_cast<std::size_t>(pos) >= visible.size()) {
    return false;
  }
  std::size_t searched = 0;
  return nameAt<false>(visible.data(), visible.size(), static_cast<std::size_t>(pos), name, searched);
}
