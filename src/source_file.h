// Reading one named file and recording its include directives.
//
// A SourceFile is the input file stream of one file named on the command
// line. `open` registers the file in the graph as opened, or prints why it
// cannot; `scan` reads it as a sequence of line pieces and records every piece
// that starts an `#include "name"` or `#include <name>` directive.
//
// Pieces: the text is cut at line feeds, and a line of more than 4094
// characters is cut into pieces of 4094 characters, each examined on its own.
// A carriage return directly before a line feed belongs to the line end; any
// other carriage return is an ordinary character. A byte 0x1A ends the file's
// contents. A NUL byte ends the text that the recognisers see in its piece.
// The file is read in large blocks through one fixed buffer, so memory does
// not grow with the size of a file or the length of a line.
#pragma once

#include <cstddef>
#include <fstream>
#include <string>
#include <string_view>

#include "include_graph.h"

class Output;

class SourceFile : public std::ifstream {
 public:
  /// Longest piece of a line that is examined on its own.
  static constexpr std::size_t kPieceLength = 4094;

  /// A reader that registers files in `graph` and prints its messages to `out`.
  SourceFile();
  SourceFile(IncludeGraph& graph, Output& out);

  /// Opens `name` for reading (never creating it) and registers it as an
  /// opened file. When it cannot be opened, or names a directory, prints
  /// "Error opening file <name>" and leaves the file unregistered.
  void open(const char* name);

  /// Reads the whole file and records each include directive in the graph.
  /// On a file that is not registered, prints "Can't parse file <name>".
  /// A read error ends the file where it happened: what was read counts,
  /// and one line on standard error names the file and the error.
  void scan();

  /// Whether `piece` starts an include directive: blanks, then tabs, then
  /// "#include". On yes, `pos` is the index just past "include".
  /// A NUL byte ends the piece.
  static bool isIncludeLine(std::string_view piece, std::ptrdiff_t& pos);

  /// Takes the name after `pos`: blanks, then tabs, then "name" or <name>
  /// closed by its own delimiter within the piece. On yes, `name` views the
  /// text between the delimiters, verbatim. A NUL byte ends the piece.
  static bool getIncludeName(std::string_view piece, std::string_view& name, std::ptrdiff_t pos);

  /// How many bytes one read asks for: `length` up to the normal block
  /// length, or the normal length for 0. For tests, which need block ends
  /// inside short files.
  static void setReadBlockLength(std::size_t length);

  [[nodiscard]] const std::string& fileName() const { return fileName_; }
  [[nodiscard]] IncludeGraph::Index fileIndex() const { return fileIndex_; }

 private:
  void examine(std::string_view piece);
  /// Examines every complete piece in data[begin, end) and returns where the
  /// first incomplete one starts; at the end of the file every piece is complete.
  std::size_t examinePieces(const char* data, std::size_t begin, std::size_t end, bool atEnd);
  /// Where the piece that starts at `pieceStart` ends; `from` lies inside it.
  static std::size_t pieceEndFrom(const char* data, std::size_t pieceStart, std::size_t from,
                                  std::size_t end);
  /// Reads up to `size` bytes; returns how many, 0 at the end or on error.
  std::size_t readBlock(char* into, std::size_t size);

  IncludeGraph& graph_;
  Output& out_;
  std::string fileName_;
  IncludeGraph::Index fileIndex_ = -1;
  std::streamoff bytesRead_ = 0;
  bool readFailed_ = false;
};
