// Reading a file's include directives; see directive_reader.h.
#include "directive_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "source_file.h"

namespace incdepstree {
namespace {

constexpr std::size_t kPiece = SourceFile::kPieceLength;
constexpr std::size_t kBlock = std::size_t{1} << 20;
// The unfinished rest of the blocks read is less than a piece long, so it
// always fits in front of the next block.
constexpr std::size_t kBuffer = kBlock + kPiece;

/// The position just past the last line feed in data[from, to), or `none`.
std::size_t afterLastLineFeed(const char* data, std::size_t from, std::size_t to, std::size_t none) {
  for (std::size_t at = to; at > from; --at) {
    if (data[at - 1] == '\n') {
      return at;
    }
  }
  return none;
}

/// Takes the directives of the pieces that start in data[begin, limit);
/// `begin` starts a piece. A directive's piece starts with blanks, then
/// tabs, then "#", so only the "#" are looked at, each once: its piece is
/// found from the line's start, searched for backwards no further than
/// the last "#" looked at.
void examine(const char* data, std::size_t begin, std::size_t limit, std::size_t end, NamePool& names,
             std::vector<Directive>& directives) {
  std::size_t lineStart = begin;
  std::size_t lineKnownUpTo = begin;
  std::size_t hash = begin;
  while (hash < limit) {
    const void* found = std::memchr(data + hash, '#', limit - hash);
    if (found == nullptr) {
      break;
    }
    hash = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    std::size_t indent = hash;
    while (indent > begin && data[indent - 1] == '\t') {
      --indent;
    }
    while (indent > begin && data[indent - 1] == ' ') {
      --indent;
    }
    std::size_t pieceStart = indent;
    if ((indent == begin || data[indent - 1] == '\n') && hash - indent < kPiece) {
      // Nearly every directive: the "#" after the line's own indentation.
      lineStart = indent;
    } else {
      // A later piece of a line can start with the "#" only where the line
      // started a whole piece or more before it: no line feed lies there.
      const std::size_t window = hash - begin > kPiece ? hash - kPiece : begin;
      if (indent > window && std::memchr(data + window, '\n', indent - window) != nullptr) {
        ++hash;
        continue;
      }
      lineStart = afterLastLineFeed(data, lineKnownUpTo, hash, lineStart);
      pieceStart = lineStart + (hash - lineStart) / kPiece * kPiece;
      if (pieceStart < indent) {
        lineKnownUpTo = hash;
        ++hash;  // other text stands before the "#" in its piece
        continue;
      }
    }
    lineKnownUpTo = hash;
    // The keyword, after blanks, then tabs, as a compiler also takes it.
    std::size_t keyword = hash + 1;
    while (keyword < end && data[keyword] == ' ') {
      ++keyword;
    }
    while (keyword < end && data[keyword] == '\t') {
      ++keyword;
    }
    if (end - keyword < 7 || std::memcmp(data + keyword, "include", 7) != 0) {
      ++hash;  // not even the keyword: no directive, whatever its piece is
      continue;
    }
    const std::size_t pieceLimit = std::min(end, pieceStart + kPiece);
    const void* lineFeed = std::memchr(data + hash, '\n', pieceLimit - hash);
    const std::size_t pieceEnd = lineFeed == nullptr
                                     ? pieceLimit
                                     : static_cast<std::size_t>(static_cast<const char*>(lineFeed) - data);
    const std::string_view piece(data + pieceStart, pieceEnd - pieceStart);
    const bool spaced = keyword != hash + 1;
    std::ptrdiff_t pos = 0;
    if (spaced) {
      // What stands before the "#" in its piece is blanks, then tabs, as
      // the directive's own; the core takes no blank after the "#", so the
      // name is taken from just past the keyword.
      pos = keyword + 7 <= pieceEnd ? static_cast<std::ptrdiff_t>(keyword + 7 - pieceStart) : -1;
    }
    std::string_view name;
    if ((spaced ? pos >= 0 : SourceFile::isIncludeLine(piece, pos)) &&
        SourceFile::getIncludeName(piece, name, pos)) {
      const auto column = static_cast<std::uint16_t>(name.data() - piece.data());
      const NamePool::Interned interned = names.intern(name);
      Directive directive;
      directive.name = interned.text;
      directive.nameId = interned.id;
      directive.nameColumn = column;
      directive.quoted = piece[column - 1] == '"';
      directive.spaced = spaced;
      directives.push_back(directive);
    }
    // No other "#" of this piece starts it.
    hash = std::max(hash + 1, pieceEnd);
  }
}

}  // namespace

platform::ErrorCode readDirectives(platform::InputFile& file, NamePool& names,
                                   std::vector<Directive>& directives, std::uint64_t& size) {
  directives.clear();
  // One thread reads one file at a time, so one buffer serves every file.
  static const std::unique_ptr<char[]> buffer(new char[kBuffer]);
  char* const data = buffer.get();
  size = 0;
  std::size_t end = 0;   // data[0, end) is read; data[0] starts a piece
  bool contents = true;  // no 0x1A met yet: what is read is examined
  for (;;) {
    const platform::IoResult got = file.read(data + end, kBuffer - end);
    if (got.error != 0) {
      return got.error;
    }
    size += got.bytes;
    // Only a read that gives nothing is the end: one that gives less than
    // was asked may be followed by an error, which must not pass for the
    // end of the file.
    const bool atEnd = got.bytes == 0;
    if (!contents) {
      if (atEnd) {
        return 0;
      }
      continue;  // the rest after 0x1A is only counted
    }
    std::size_t fresh = got.bytes;
    if (const void* stop = std::memchr(data + end, '\x1a', fresh)) {
      fresh = static_cast<std::size_t>(static_cast<const char*>(stop) - (data + end));
      contents = false;
    }
    const std::size_t before = end;
    end += fresh;
    // Unless the contents end here, the last piece may go on in the next block.
    std::size_t limit = end;
    if (!atEnd && contents) {
      const std::size_t lastLine = afterLastLineFeed(data, before, end, 0);
      limit = lastLine + (end - lastLine) / kPiece * kPiece;
    }
    examine(data, 0, limit, end, names, directives);
    if (atEnd) {
      return 0;
    }
    std::memmove(data, data + limit, end - limit);
    end = contents ? end - limit : 0;
  }
}

}  // namespace incdepstree
