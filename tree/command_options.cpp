// The include options of a command line; see command_options.h.
#include "command_options.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace incdepstree {
namespace {

// The lengths are checked before the characters are read, so an empty path is simply not absolute.
// "C:" is too short and "C:src" has no separator after the colon, so both count as relative.
bool isAbsolute(std::string_view path) {
  if (!path.empty() && (path[0] == '/' || path[0] == '\\')) {
    return true;
  }
  const bool letter =
      path.size() >= 3 && ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z'));
  return letter && path[1] == ':' && (path[2] == '/' || path[2] == '\\');
}

/// The options whose value is the next word, whatever it looks like.
constexpr std::string_view kTakesNextWord[] = {
    "-o",
    "-x",
    "-D",
    "-U",
    "-MF",
    "-MT",
    "-MQ",
    "-MJ",
    "-imacros",
    "-iprefix",
    "-iwithprefix",
    "-iwithprefixbefore",
    "-iwithsysroot",
    "-imultilib",
    "-iframework",
    "-iframeworkwithsysroot",
    "-ivfsoverlay",
    "-include-pch",
    "-isystem-after",
    "-Xpreprocessor",
    "-Xclang",
    "-Xassembler",
    "-Xlinker",
    "-mllvm",
    "-target",
    "--target",
    "-arch",
    "-L",
    "-T",
    "-F",
    "-aux-info",
    "--param",
};

/// The options that say where includes are found, each with how its value
/// may be written: as the next word (the option alone), joined to it, or
/// either way.
struct Spelling {
  // A kJoined name carries its own "=", so that cutting the name off "--sysroot=/r" leaves just
  // "/r".
  enum class Form : std::uint8_t { kNextWord, kJoined, kEither };
  std::string_view name;
  BuildOption::Kind kind;
  Form form;
};
using Form = Spelling::Form;
using Kind = BuildOption::Kind;
// buildOptions takes the first row that fits, so a joinable name that begins a longer one must
// stand after it.
constexpr Spelling kSpellings[] = {
    {"-I", Kind::kAngled, Form::kEither},
    {"--include-directory=", Kind::kAngled, Form::kJoined},
    {"--include-directory", Kind::kAngled, Form::kNextWord},
    {"--include-directory-after=", Kind::kAfter, Form::kJoined},
    {"--include-directory-after", Kind::kAfter, Form::kNextWord},
    {"-iquote", Kind::kQuote, Form::kEither},
    {"-isystem", Kind::kSystem, Form::kEither},
    {"-idirafter", Kind::kAfter, Form::kEither},
    {"-include", Kind::kInclude, Form::kEither},
    {"--include=", Kind::kInclude, Form::kJoined},
    {"--include", Kind::kInclude, Form::kNextWord},
    {"--sysroot=", Kind::kSysroot, Form::kJoined},
    {"--sysroot", Kind::kSysroot, Form::kNextWord},
    {"-isysroot", Kind::kSysroot, Form::kEither},
};

}  // namespace

std::vector<std::string> splitCommand(std::string_view command) {
  std::vector<std::string> words;
  std::string word;
  // Kept apart from the word's length so that a quoted empty argument counts: cc '' a gives three
  // words, the second one empty.
  bool inWord = false;
  std::size_t at = 0;
  const std::size_t size = command.size();
  while (at < size) {
    const char c = command[at];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (inWord) {
        words.push_back(std::move(word));
        // A moved-from string holds an unspecified value, so it is emptied before the next word is
        // built in it.
        word.clear();
        inWord = false;
      }
      ++at;
    } else if (c == '\\') {
      // A backslash that ends the command stands for itself; the step of two then passes the end
      // by one, which the loop's test allows for.
      if (at + 1 == size) {
        word += c;
        inWord = true;
      } else if (command[at + 1] != '\n') {
        word += command[at + 1];
        inWord = true;
      }
      at += 2;
    } else if (c == '\'') {
      // With no closing quote find gives npos, which is cut to the end of the command, so the rest
      // becomes the quoted text.
      const std::size_t end = std::min(command.find('\'', at + 1), size);
      word.append(command, at + 1, end - at - 1);
      inWord = true;
      at = end + 1;
    } else if (c == '"') {
      inWord = true;
      for (++at; at < size && command[at] != '"'; ++at) {
        // Before any other character the backslash is kept as text. An escaped line feed adds
        // nothing, and the loop's own step moves past it.
        if (command[at] == '\\' && at + 1 < size &&
            std::string_view("\"\\$`\n").find(command[at + 1]) != std::string_view::npos) {
          ++at;
          if (command[at] == '\n') {
            continue;
          }
        }
        word += command[at];
      }
      ++at;
    } else {
      word += c;
      inWord = true;
      ++at;
    }
  }
  if (inWord) {
    words.push_back(std::move(word));
  }
  return words;
}

std::vector<BuildOption> buildOptions(const std::vector<std::string>& words, const std::string& directory) {
  std::vector<BuildOption> options;
  for (std::size_t at = 1; at < words.size(); ++at) {
    const std::string_view word = words[at];
    // This comes before the search of the table: "-include-pch" would otherwise match "-include"
    // with "-pch" as its joined value, and the "-Ix" of "-o -Ix" would be read as an option.
    if (std::find(std::begin(kTakesNextWord), std::end(kTakesNextWord), word) != std::end(kTakesNextWord)) {
      ++at;
      continue;
    }
    if (word == "-nostdinc") {
      options.push_back({Kind::kNoStdInc, {}});
      continue;
    }
    // The table's "-I" row would take the "-" as a joined directory, so this word is caught first.
    if (word == "-I-") {
      continue;  // gcc's old split of the quoted includes' directories, no directory
    }
    for (const Spelling& spelling : kSpellings) {
      // With directory "/b", the words "-I" "src" match here and "-Isrc" matches the test below;
      // both give "/b/src".
      if (spelling.form != Form::kJoined && word == spelling.name) {
        // An option that ends the command without its value is dropped. Otherwise the step
        // consumes the value, so the outer loop does not read it as an option.
        if (at + 1 < words.size()) {
          options.push_back({spelling.kind, joinedPath(directory, words[++at])});
        }
        break;
      }
      if (spelling.form != Form::kNextWord && word.starts_with(spelling.name)) {
        options.push_back({spelling.kind, joinedPath(directory, word.substr(spelling.name.size()))});
        break;
      }
    }
  }
  return options;
}

std::string joinedPath(const std::string& directory, std::string_view path) {
  if (isAbsolute(path)) {
    return std::string(path);
  }
  while (path.starts_with("./")) {
    path.remove_prefix(2);
  }
  // Reached after the "./" are removed, so "./" and "././" also give the directory itself.
  if (path.empty() || path == ".") {
    return directory;
  }
  if (directory.empty()) {
    return std::string(path);
  }
  // A directory that already ends in a separator gets no second one: "/" and "a" give "/a".
  const char last = directory.back();
  return directory + (last == '/' || last == '\\' ? "" : "/") + std::string(path);
}

}  // namespace incdepstree
