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
    lineStart = afterLastLineFeed(data, lineKnownUpTo, hash, lineStart);
    lineKnownUpTo = hash;
    const std::size_t pieceStart = lineStart + (hash - lineStart) / kPiece * kPiece;
    if (pieceStart < indent) {
      ++hash;  // other text stands before the "#" in its piece
      continue;
    }
    const std::size_t pieceLimit = std::min(end, pieceStart + kPiece);
    const void* lineFeed = std::memchr(data + hash, '\n', pieceLimit - hash);
    const std::size_t pieceEnd = lineFeed == nullptr
                                     ? pieceLimit
                                     : static_cast<std::size_t>(static_cast<const char*>(lineFeed) - data);
    const std::string_view piece(data + pieceStart, pieceEnd - pieceStart);
    std::ptrdiff_t pos = 0;
    std::string_view name;
    if (SourceFile::isIncludeLine(piece, pos) && SourceFile::getIncludeName(piece, name, pos)) {
      const auto column = static_cast<std::uint16_t>(name.data() - piece.data());
      directives.push_back({names.intern(name), column, name.data()[-1] == '"'});
    }
    // No other "#" of this piece starts it.
    hash = std::max(hash + 1, pieceEnd);
  }
}

}  // namespace

platform::ErrorCode readDirectives(platform::InputFile& file, NamePool& names,
                                   std::vector<Directive>& directives) {
  directives.clear();
  // One thread reads one file at a time, so one buffer serves every file.
  static const std::unique_ptr<char[]> buffer(new char[kBuffer]);
  char* const data = buffer.get();
  std::size_t end = 0;  // data[0, end) is read; data[0] starts a piece
  bool atEnd = false;
  while (!atEnd) {
    const platform::IoResult got = file.read(data + end, kBuffer - end);
    if (got.error != 0) {
      return got.error;
    }
    atEnd = got.bytes == 0;
    std::size_t size = got.bytes;
    if (const void* stop = std::memchr(data + end, '\x1a', size)) {
      size = static_cast<std::size_t>(static_cast<const char*>(stop) - (data + end));
      atEnd = true;
    }
    const std::size_t fresh = end;
    end += size;
    // Unless the file ends here, the last piece may go on in the next block.
    std::size_t limit = end;
    if (!atEnd) {
      const std::size_t lastLine = afterLastLineFeed(data, fresh, end, 0);
      limit = lastLine + (end - lastLine) / kPiece * kPiece;
    }
    examine(data, 0, limit, end, names, directives);
    std::memmove(data, data + limit, end - limit);
    end -= limit;
  }
  return 0;
}

}  // namespace incdepstree
