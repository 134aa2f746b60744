// Reading a compile database: the table of cases that incdeps-view's reader
// must also pass (tests/fixtures/compile_database/cases.txt, read by
// tests/view_tool_test.py too), nesting deeper than allowed, and commands
// of random words, quoted as a shell quotes them and escaped in JSON, that
// must give back the words' options.
#include "compile_database.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using incdepstree::BuildOption;
using incdepstree::CompileEntry;

/// A line of the cases with \n, \t, \r, \\ and \xHH made the bytes they say.
std::string unescaped(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    // A backslash that is the last character of the text has nothing to escape and is kept as it
    // is.
    if (text[at] != '\\' || at + 1 == text.size()) {
      out += text[at];
      continue;
    }
    const char c = text[++at];
    if (c == 'x') {
      // Takes the two characters after the x as one hexadecimal byte: for \x41, `std::stoi` gives
      // 65. `at` then stops on the second digit, and the loop's increment steps past it.
      out += static_cast<char>(std::stoi(std::string(text.substr(at + 1, 2)), nullptr, 16));
      at += 2;
    } else {
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
  }
  return out;
}

// What one entry must give. An unset `directory` or `file` is not checked, whereas `options` must
// match exactly and in order.
struct ExpectedEntry {
  std::optional<std::string> directory;
  std::optional<std::string> file;
  std::vector<std::string> options;  // "KIND PATH", or "nostdinc"
};

// A non-empty `error` means that parsing must fail with exactly that message; `entries` is then
// not looked at.
struct Case {
  std::string name;  // for an error case, its text as written
  std::string text;
  std::vector<ExpectedEntry> entries;
  std::string error;
};

/// The cases of the table, in its order; see the file's first lines.
std::vector<Case> tableCases() {
  // Binary mode passes carriage returns through unchanged on every platform; the loop below
  // removes one at a line's end itself.
  std::ifstream in(std::string(INCDEPS_FIXTURES) + "/compile_database/cases.txt", std::ios::binary);
  const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_FALSE(all.empty());
  std::vector<Case> cases;
  // Parts of the current case's entry, kept as raw JSON text because `finish` pastes them into the
  // object unchanged.
  std::string directory, file, members;
  std::optional<std::string> arguments, command, database;
  // An entry case's text, once all its lines are read.
  const auto finish = [&] {
    // Does nothing before the first case, and leaves a case that expects an error with the text it
    // got when it was added.
    if (cases.empty() || !cases.back().error.empty()) {
      return;
    }
    Case& c = cases.back();
    // A whole database replaces the assembled object. No default entry is added here, so such a
    // case can also expect an empty list.
    if (database) {
      c.text = *database;
    } else {
      c.text = "[{\"directory\": " + directory + ", \"file\": " + file;
      for (const auto& [name, value] : {std::pair{"arguments", arguments}, std::pair{"command", command}}) {
        if (value) {
          c.text += std::string(", \"") + name + "\": " + *value;
        }
      }
      c.text += (members.empty() ? "" : ", " + members) + "}]";
      // The assembled text holds one object, so a case without any expectation lines still expects
      // one entry, with no options.
      if (c.entries.empty()) {
        c.entries.emplace_back();
      }
    }
  };
  std::size_t from = 0;
  while (from < all.size()) {
    std::size_t end = all.find('\n', from);
    // A last line without a line feed ends at the end of the text; `from` then passes the size and
    // the loop stops.
    end = end == std::string::npos ? all.size() : end;
    std::string line = all.substr(from, end - from);
    from = end + 1;
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.empty() || line[0] == '#') {
      continue;
    }
    const std::size_t blank = line.find(' ');
    const std::string key = line.substr(0, blank);
    const std::string value = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (key == "case" || key == "bad") {
      // Must run before the next case is added and the parts are reset, since it works on the last
      // case and on those parts.
      finish();
      cases.push_back({value, key == "bad" ? unescaped(value) : "", {}, ""});
      directory = "\"/build\"", file = "\"a.c\"", members.clear();
      arguments.reset(), command.reset(), database.reset();
      continue;
    }
    EXPECT_FALSE(cases.empty()) << line;
    Case& c = cases.back();
    if (key == "says") {
      c.error = value;
    } else if (key == "directory") {
      directory = value;
    } else if (key == "file") {
      file = value;
    } else if (key == "arguments") {
      arguments = value;
    } else if (key == "command") {
      command = value;
    } else if (key == "members") {
      members = value;
    } else if (key == "database") {
      database = unescaped(value);
    } else {
      // Each gives-directory line starts a new entry and the other expectation lines add to the
      // latest one, so with several entries it must come first in each.
      if (key == "gives-directory" || c.entries.empty()) {
        c.entries.emplace_back();
      }
      if (key == "gives-directory") {
        c.entries.back().directory = unescaped(value);
      } else if (key == "gives-file") {
        c.entries.back().file = unescaped(value);
      } else {
        // Every remaining key is taken as an option kind, written as `described` writes it; a key
        // without a value stands alone.
        c.entries.back().options.push_back(key + (blank == std::string::npos ? "" : " " + unescaped(value)));
      }
    }
  }
  // The last case has no case line after it to complete it.
  finish();
  return cases;
}

// Writes an option in the form of the table's lines. The names are indexed by the value of `kind`,
// so their order must follow that of the enumerators.
std::string described(const BuildOption& option) {
  static constexpr const char* kNames[] = {"quote",   "angled",   "system", "after",
                                           "include", "nostdinc", "sysroot"};
  const std::string name = kNames[static_cast<std::size_t>(option.kind)];
  return option.kind == BuildOption::Kind::kNoStdInc ? name : name + " " + option.path;
}

TEST(CompileDatabaseTest, TheTableOfCases) {
  const std::vector<Case> cases = tableCases();
  EXPECT_GT(cases.size(), 50u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with one stale entry, so that the checks below show that the parser discards it on
    // failure and on success alike.
    std::vector<CompileEntry> entries(1);
    std::string error;
    const bool read = incdepstree::parseCompileDatabase(c.text, "/db", entries, error);
    if (!c.error.empty()) {
      EXPECT_FALSE(read);
      EXPECT_EQ(error, c.error);
      EXPECT_TRUE(entries.empty());
      continue;
    }
    ASSERT_TRUE(read) << error;
    ASSERT_EQ(entries.size(), c.entries.size());
    for (std::size_t at = 0; at < entries.size(); ++at) {
      const ExpectedEntry& expected = c.entries[at];
      // An unset expectation falls back to the actual value, so the comparison always holds.
      EXPECT_EQ(entries[at].directory, expected.directory.value_or(entries[at].directory));
      EXPECT_EQ(entries[at].file, expected.file.value_or(entries[at].file));
      std::vector<std::string> options;
      for (const BuildOption& option : entries[at].options) {
        options.push_back(described(option));
      }
      EXPECT_EQ(options, expected.options);
    }
  }
}

TEST(CompileDatabaseTest, NestingDeeperThanAllowedIsRefusedWithoutRecursion) {
  struct Case {
    std::string text;
    std::string error;
  };
  const auto repeated = [](std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t count = 0; count < times; ++count) {
      out += piece;
    }
    return out;
  };
  // The messages below spell out 256, so they must change with this constant. The first text nests
  // exactly that deep and is refused for another reason; the next two reach 257 levels, by arrays
  // alone and by objects between arrays. The last two open a million levels, enough to exhaust the
  // stack of a parser that recurses for each one.
  const std::size_t most = incdepstree::kDeepestNesting;
  const std::vector<Case> cases = {
      {repeated("[", most) + repeated("]", most),
       "not a compile database: an entry that is not an object at line 1"},
      {repeated("[\n", most + 1), "bad JSON: nested deeper than 256 at line 257"},
      {"[" + repeated("{\"a\":", most - 1) + "[", "bad JSON: nested deeper than 256 at line 1"},
      {repeated("[", 1'000'000), "bad JSON: nested deeper than 256 at line 1"},
      {repeated("[{\"x\":", 500'000), "bad JSON: nested deeper than 256 at line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    std::vector<CompileEntry> entries;
    std::string error;
    EXPECT_FALSE(incdepstree::parseCompileDatabase(c.text, "/db", entries, error));
    EXPECT_EQ(error, c.error);
  }
}

/// `word` as a shell reads it back, each piece quoted one of three ways at random.
std::string quoted(const std::string& word, std::mt19937& random) {
  // Without a pair of quotes an empty word would vanish between the blanks around it.
  if (word.empty()) {
    return random() % 2 == 0 ? "''" : "\"\"";
  }
  std::string out;
  for (std::size_t at = 0; at < word.size();) {
    std::size_t length = std::min<std::size_t>(1 + random() % 4, word.size() - at);
    // UTF-8 continuation bytes have 10 as their top bits: 0xA9 & 0xC0 is 0x80, so a piece about to
    // end after 0xC3 takes 0xA9 too.
    while (at + length < word.size() && (static_cast<unsigned char>(word[at + length]) & 0xC0) == 0x80) {
      ++length;  // a character's bytes in one piece, so that the text stays UTF-8
    }
    const std::string piece = word.substr(at, length);
    at += length;
    switch (random() % 3) {
      case 0:  // backslashes, but a line feed in single quotes
        for (const char c : piece) {
          // A backslash before a line feed would continue the line and drop both characters.
          if (c == '\n') {
            out += "'\n'";
          } else {
            // The characters *, # and ; get no backslash, so the splitter has to read them as
            // ordinary ones.
            out += std::string_view(" \t\\'\"$`").find(c) == std::string_view::npos ? "" : "\\";
            out += c;
          }
        }
        break;
      case 1:  // single quotes, a quote in them as '\''
        out += '\'';
        for (const char c : piece) {
          out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        out += '\'';
        break;
      default:  // double quotes
        out += '"';
        for (const char c : piece) {
          out += std::string_view("\"\\$`").find(c) == std::string_view::npos ? "" : "\\";
          out += c;
        }
        out += '"';
    }
    // Added after the piece's quotes are closed, since within single quotes both characters would
    // be part of the word.
    if (random() % 8 == 0) {
      out += "\\\n";  // a line continued: no break in the word
    }
  }
  return out;
}

/// `text` as a JSON string, each byte below 0x80 written as itself, as a
/// short escape or as \u00XX at random, where JSON allows it.
std::string jsonString(const std::string& text, std::mt19937& random) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = byte >= 0x20 && c != '"' && c != '\\';
    if (byte >= 0x80 || (plain && random() % 4 != 0)) {
      out += c;
    } else if (c == '"' || c == '\\' || c == '\n' || c == '\t') {
      out += c == '\n' ? "\\n" : c == '\t' ? "\\t" : std::string("\\") + c;
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += std::string("\\u00") + kHex[byte >> 4] + kHex[byte & 15];
    }
  }
  return out + "\"";
}

TEST(CompileDatabaseTest, RandomWordsQuotedAsAShellQuotesThemComeBack) {
  const std::vector<std::string> pieces = {
      "a",  "-I", "-include", "-isystem", " ",  "\t", "\n", "\\", "'",
      "\"", "$",  "`",        "\xc3\xa9", "./", "*",  "#",  ";",  std::string(1, '\0')};
  // The fixed seed makes a failing round come back when the same build runs again.
  std::mt19937 random(11);
  for (int round = 0; round < 3000; ++round) {
    // Both the list and a word may be empty, which covers an empty command and empty arguments.
    std::vector<std::string> words(random() % 8);
    for (std::string& word : words) {
      for (std::size_t count = random() % 5; count > 0; --count) {
        word += pieces[random() % pieces.size()];
      }
    }
    std::string command;
    for (const std::string& word : words) {
      // Start 0 to 3 and length 1 or 2 stay within the five characters, so at least one separator
      // precedes each word, the first included.
      command += std::string_view(" \t\n  ").substr(random() % 4, 1 + random() % 2);
      command += quoted(word, random);
    }
    ASSERT_EQ(incdepstree::splitCommand(command), words) << command;
    // The same words through a database, its command escaped in JSON.
    const std::string text =
        "[{\"directory\": \"/b\", \"file\": \"a.c\", \"command\": " + jsonString(command, random) + "}]";
    std::vector<CompileEntry> entries;
    std::string error;
    ASSERT_TRUE(incdepstree::parseCompileDatabase(text, "/db", entries, error)) << error;
    ASSERT_EQ(entries.size(), 1u);
    // Both sides use `buildOptions` with the same directory, so this checks that the words survive
    // JSON and splitting, not what the options mean.
    EXPECT_EQ(entries[0].options, incdepstree::buildOptions(words, "/b")) << command;
  }
}

}  // namespace
