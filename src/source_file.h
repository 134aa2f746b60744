// Reading one named file and recording its include directives.
//
// A SourceFile stands for one file named on the command line. `open`
// registers the file in the graph as opened, or prints why it
// cannot; `scan` reads it as a sequence of line pieces and records every piece
// that starts an `#include "name"` or `#include <name>` directive.
//
// Pieces: the text is cut at line feeds, and a line of more than 4094
// characters is cut into pieces of 4094 characters, each examined on its own.
// A carriage return directly before a line feed belongs to the line end; any
// other carriage return is an ordinary character. A byte 0x1A ends the file's
// contents. A NUL byte ends the text that the recognisers see in its piece.
// The file is read through the platform layer in large blocks into one fixed
// buffer, and every block is examined as it arrives, whatever its length, so
// memory does not grow with the size of a file or the length of a line.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "include_graph.h"
#include "platform.h"

class Output;

class SourceFile {
 public:
  /// Longest piece of a line that is examined on its own.
  static constexpr std::size_t kPieceLength = 4094;

  /// A reader that registers files in `graph`, prints its messages to `out`,
  /// opens files in `files` and names read errors on `errors`. By default the
  /// program's graph, standard output, file system and standard error.
  SourceFile();
  SourceFile(IncludeGraph& graph, Output& out);
  SourceFile(IncludeGraph& graph, Output& out, platform::FileSystem& files, platform::OutputChannel& errors);

  /// Opens `name` for reading (never creating it) and registers it as an
  /// opened file. When it cannot be opened, or names a directory, prints
  /// "Error opening file <name>" and leaves the file unregistered. Makes the
  /// file's first read, into the buffer that every reader shares: a file is
  /// scanned before the next one is opened.
  void open(const char* name);

  /// Reads the whole file and records each include directive in the graph.
  /// On a file that is not registered, prints "Can't parse file <name>".
  /// A read error ends the file where it happened: what was read counts,
  /// and one line on standard error names the file and the error.
  void scan();

  /// Releases the file. Closing a reader that never opened does nothing.
  void close() { file_.reset(); }

  /// Whether the file was opened and scanned to the end of its contents.
  [[nodiscard]] bool readToEnd() const { return readToEnd_; }

  /// Whether `piece` starts an include directive: blanks, then tabs, then
  /// "#include". On yes, `pos` is the index just past "include".
  /// A NUL byte ends the piece.
  static bool isIncludeLine(std::string_view piece, std::ptrdiff_t& pos);

  /// Takes the name after `pos`: blanks, then tabs, then "name" or <name>
  /// closed by its own delimiter within the piece. On yes, `name` views the
  /// text between the delimiters, verbatim. A NUL byte ends the piece.
  static bool getIncludeName(std::string_view piece, std::string_view& name, std::ptrdiff_t pos);

  [[nodiscard]] const std::string& fileName() const { return fileName_; }
  [[nodiscard]] IncludeGraph::Index fileIndex() const { return fileIndex_; }

 private:
  /// Examines every complete piece in data[begin, end) and returns where the
  /// first incomplete one starts; at the end of the file every piece is
  /// complete. No line feed lies in data[begin, fresh): the bytes before
  /// `fresh` are the rest of the previous call.
  std::size_t examinePieces(const char* data, std::size_t begin, std::size_t fresh, std::size_t end,
                            bool atEnd);
  /// Reads what the file gives next, up to `size` bytes: 0 at its end, and
  /// also after an error, which it names on `errors_`.
  std::size_t readSome(char* into, std::size_t size);

  IncludeGraph& graph_;
  Output& out_;
  platform::FileSystem& files_;
  platform::OutputChannel& errors_;
  std::string fileName_;
  IncludeGraph::Index fileIndex_ = -1;
  std::unique_ptr<platform::InputFile> file_;
  bool readFailed_ = false;
  bool readToEnd_ = false;
  // The first read, made by open, until scan takes it.
  platform::IoResult first_;
  bool firstPending_ = false;
};
