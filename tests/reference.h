// A second, independent reading of the directive and line-piece rules,
// written as plainly as possible for the fuzz targets to check the real
// reader against: character by character, on copies, with no cleverness.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The name of the directive that `piece` holds, if any. With `spaced`,
/// blanks, then tabs, may also stand between the "#" and "include".
inline std::optional<std::string> referenceDirective(std::string_view piece, bool spaced = false) {
  const std::string text(piece.substr(0, piece.find('\0')));  // a C string
  std::size_t i = 0;
  auto skipBlanksThenTabs = [&] {
    while (i < text.size() && text[i] == ' ') {
      ++i;
    }
    while (i < text.size() && text[i] == '\t') {
      ++i;
    }
  };
  skipBlanksThenTabs();
  if (text.compare(i, 1, "#") != 0) {
    return std::nullopt;
  }
  ++i;
  if (spaced) {
    skipBlanksThenTabs();
  }
  if (text.compare(i, 7, "include") != 0) {
    return std::nullopt;
  }
  i += 7;
  skipBlanksThenTabs();
  if (i >= text.size() || (text[i] != '"' && text[i] != '<')) {
    return std::nullopt;
  }
  const char closing = text[i] == '"' ? '"' : '>';
  std::size_t j = i + 1;
  while (j < text.size() && text[j] != '"' && text[j] != '>') {
    ++j;
  }
  if (j >= text.size() || text[j] != closing) {
    return std::nullopt;
  }
  return text.substr(i + 1, j - i - 1);
}

/// The pieces of a file with contents `bytes`, read one counted line read at
/// a time: the contents end at the first 0x1A, CR LF reads as LF, and one
/// read takes characters up to a line feed (consumed, not stored) or until
/// 4094 are taken.
inline std::vector<std::string> referencePieces(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::string text;
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    if (!(bytes[k] == '\r' && k + 1 < bytes.size() && bytes[k + 1] == '\n')) {
      text += bytes[k];
    }
  }
  std::vector<std::string> pieces;
  std::size_t k = 0;
  for (;;) {
    std::string piece;
    bool lineFeed = false;
    while (piece.size() < 4094 && k < text.size()) {
      const char c = text[k++];
      if (c == '\n') {
        lineFeed = true;
        break;
      }
      piece += c;
    }
    pieces.push_back(piece);
    if (!lineFeed && piece.size() < 4094) {
      return pieces;  // the end of the file was met
    }
  }
}
