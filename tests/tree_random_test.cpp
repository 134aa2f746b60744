// incdeps-tree against the README's recipe on random trees, each made from
// its seed alone, the same on every compiler: on a difference the seed is
// said and the tree kept. POSIX, with python3, as the recipe needs.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "shell_support.h"
#include "tree_support.h"

namespace {

using namespace treetests;
using namespace std::string_literals;

/// A random tree made from its seed alone: nested directories, headers of
/// one name in several of them, sources that include them by quoted and
/// angled names, names with "../", through links and not in the tree,
/// links to files and directories and in loops, and lines as incdeps cuts
/// them (CR LF, pieces of 4094 bytes, 0x1A, NUL bytes). Names hold blanks,
/// quotes, line feeds and bytes that are not UTF-8. The tree is made in
/// `top`/tree, with a directory `top`/outside that links and -I may name;
/// a tree of scale N has about N times the directories and files of one of
/// scale 1. Some runs have a compile database, `top`/build's.
class RandomTree {
 public:
  RandomTree(const fs::path& top, std::uint32_t seed, int scale)
      : top_(top.string()), random_(seed), scale_(scale) {}

  /// Makes the tree; gives the arguments of a run in `top`.
  Invocation make() {
    fs::create_directory(top_ + "/tree");
    fs::create_directory(top_ + "/outside");
    writeFile(top_ + "/outside/ext.h", "#include \"a.h\"\n");
    makeDirectories();
    makeFiles();
    makeLinks();
    for (const std::string& file : files_) {
      writeFile(top_ + "/tree/" + file, content(directoryOf(file)));
    }
    Invocation run{{}, "tree"};
    for (int k = below(3); k > 0; --k) {
      const std::string dir = "tree/" + pick(directories_);
      if (chance(30)) {
        run.options.push_back("-I" + dir);
      } else {
        run.options.insert(run.options.end(), {"-I", chance(15) ? std::string("outside") : dir});
      }
    }
    if (chance(15)) {
      // One directory or file that the run, as another user, may not read.
      const bool directory = directories_.size() > 1 && chance(50);
      const std::string path = top_ + "/tree/" + (directory ? pick(directories_) : pick(files_));
      fs::permissions(path,
                      directory ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
      locked_ = true;
    }
    if (chance(40)) {
      makeDatabase(run);
    }
    return run;
  }

  /// Whether a part of the tree is for its owner only.
  [[nodiscard]] bool locked() const { return locked_; }

 private:
  // Each draw is a statement of its own, or one operand of && or ?:,
  // so that every compiler draws in one order.
  int below(std::size_t n) { return static_cast<int>(random_() % n); }
  bool chance(int percent) { return below(100) < percent; }
  template <class T>
  const T& pick(const std::vector<T>& from) {
    return from[static_cast<std::size_t>(below(from.size()))];
  }
  static std::string directoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash);
  }
  static std::string join(const std::string& dir, const std::string& name) {
    return dir.empty() ? name : dir + "/" + name;
  }
  bool taken(const std::string& path) const {
    std::error_code error;
    return fs::exists(fs::symlink_status(top_ + "/tree/" + path, error));
  }

  void makeDirectories() {
    static const std::vector<std::string> names = {
        "src", "include", "lib",  "sub",      "a",     "b",   "inc dir", "q'uote",  "n\nl",
        "src", "include", "sub",  "\xff\xfe", "-d",    "x.h", "a>b",     "q\"d",    ".git",
        "a",   "b",       "proj", "sys",      "linux", "CVS", "lib",     "\xc3\xa9"};
    directories_ = {""};
    if (chance(10)) {
      // A view made earlier, not walked into.
      fs::create_directories(top_ + "/tree/oldview/.incdeps");
      writeFile(top_ + "/tree/oldview/a.h", "");
    }
    for (int k = scale_ * (2 + below(6)); k > 0; --k) {
      const std::string parent = pick(directories_);
      const std::string path = join(parent, pick(names));
      if (std::count(parent.begin(), parent.end(), '/') < 2 + scale_ / 2 && !taken(path)) {
        fs::create_directory(top_ + "/tree/" + path);
        directories_.push_back(path);
      }
    }
  }

  void makeFiles() {
    static const std::vector<std::string> headers = {
        "a.h",    "b.h",       "c.h",     "common.h", "config.h", "t.hpp",    "x y.h",   "q\"d.h",
        "lf\n.h", "\xe9.h",    "ops.def", "a.h",      "b.h",      "common.h", "types.h", "x.h",
        "a.h",    "back\\s.h", "tab\t.h", "<lt>.h",   "config.h", "sub"};
    static const std::vector<std::string> sources = {"main.c",  "m.cpp", "u.cc", "p.c",
                                                     "gen.cxx", "t.i",   "-x.c", "s p.c"};
    for (int k = scale_ * (3 + below(10)); k > 0; --k) {
      const bool source = files_.empty() || chance(35);
      const std::string dir = pick(directories_);
      const std::string path = join(dir, pick(source ? sources : headers));
      if (!taken(path)) {
        writeFile(top_ + "/tree/" + path, "");
        files_.push_back(path);
      }
    }
  }

  void makeLinks() {
    struct Link {
      std::string name;
      int percent;
    };
    for (const Link& link : std::vector<Link>{{"alias.h", 30},
                                              {"lnk", 30},
                                              {"up", 20},
                                              {"me.h", 10},
                                              {"dead.h", 10},
                                              {"ext", 15},
                                              {"abs.h", 10}}) {
      if (!chance(link.percent)) {
        continue;
      }
      const std::string dir = pick(directories_);
      const std::string path = join(dir, link.name);
      if (taken(path)) {
        continue;
      }
      std::string target;
      if (link.name == "alias.h") {
        target = relativeTo(dir, pick(files_));
      } else if (link.name == "lnk") {
        target = relativeTo(dir, pick(directories_));
      } else if (link.name == "up") {
        target = "..";
      } else if (link.name == "me.h") {
        target = "me.h";
      } else if (link.name == "dead.h") {
        target = "nowhere.h";
      } else if (link.name == "ext") {
        target = relativeTo(dir, "../outside");
      } else {
        target = top_ + "/tree/" + pick(files_);
      }
      fs::create_symlink(target.empty() ? "." : target, top_ + "/tree/" + path);
    }
  }

  /// The path of `to` from the directory `from`, both tree paths.
  static std::string relativeTo(const std::string& from, const std::string& to) {
    std::string up;
    for (const char c : from) {
      up += c == '/' ? "../" : "";
    }
    return (from.empty() ? "" : up + "../") + to;
  }

  /// A name for an include of a file in `dir`.
  std::string includeName(const std::string& dir) {
    const std::string file = pick(files_);
    std::string tail = file;  // the file's path below one of its directories
    for (int drop = below(3); drop > 0 && tail.find('/') != std::string::npos; --drop) {
      tail = tail.substr(tail.find('/') + 1);
    }
    switch (below(12)) {
      case 0:
      case 1:
      case 2:
        return file.substr(file.rfind('/') == std::string::npos ? 0 : file.rfind('/') + 1);
      case 3:
      case 4:
        return tail;
      case 5:
        return (chance(50) ? "../" : "../../") + tail;
      case 6:
        return relativeTo(dir, file);
      case 7:
        return pick(std::vector<std::string>{"stdio.h", "missing.h", "sys/none.h", "vector", "none/a.h"});
      case 8:
        return pick(std::vector<std::string>{"lnk/a.h", "up/" + file, "ext/ext.h", "alias.h", "dead.h",
                                             "me.h", "lnk/" + tail});
      case 9:
        return pick(std::vector<std::string>{"", "./a.h", "a.h/", "sub//a.h", "/abs/none.h", "sub/./a.h",
                                             "sub/../a.h", dir.empty() ? "x" : dir});
      default:
        return pick(std::vector<std::string>{"ops.def", "sub", "x.h", "types.h", "sys/types.h", "proj/a.h",
                                             "include/a.h"});
    }
  }

  std::string line(const std::string& dir) {
    const std::string name = includeName(dir);
    switch (below(21)) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
      case 5:
        return "#include \"" + name + "\"";
      case 6:
      case 7:
      case 8:
      case 9:
        return "#include <" + name + ">";
      case 10:
        return "# include \"" + name + "\"";
      case 11:
        return pick(std::vector<std::string>{"  \t#include\t", "\t #include ", "#include"}) + "\"" + name +
               "\"";
      case 12: {
        // At the start of a later piece of a long line, or one byte past it.
        const std::size_t pieces = 1 + static_cast<std::size_t>(below(2));
        const std::size_t late = chance(30) ? 1 : 0;
        return std::string(4094 * pieces - late, 'x') + "#include <" + name + ">";
      }
      case 13:
        return chance(50) ? "#include \"a\0.h\""s : "#include <" + name + ">\0 rest"s;
      case 14:
        return "\x1a#include \"" + name + "\"";
      case 15: {
        // A renamed name that its piece may no longer hold, then a
        // directive in the next piece.
        const std::string gap(static_cast<std::size_t>(4080 + below(20)), 'y');
        return "#include \"" + name + "\"" + gap + "#include <" + includeName(dir) + ">";
      }
      case 16:
        return "x\r#include \"" + name + "\"";
      case 17:
        // Late in its piece: a longer name may not fit.
        return std::string(4070 + below(16), ' ') + "#include \"" + name + "\"";
      default:
        return "int x;";
    }
  }

  /// A path that a compile database's entry gives for the tree path `path`
  /// ("" the root), from the entry's directory of kind `from`: the tree's
  /// root as an absolute path (0) or relative to the database (3), the
  /// database's own directory (1), or another of the tree's (2), from which
  /// the path is absolute.
  std::string fromEntry(int from, const std::string& path) {
    const std::string root = from == 1 ? "../tree" : from == 2 ? top_ + "/tree" : ".";
    if (path.empty()) {
      return chance(50) ? root : root + "/";
    }
    return root == "." && chance(50) ? path : root + "/" + path;
  }

  /// Whether a path's bytes are UTF-8, as a compile database's text is.
  static bool isUtf8(const std::string& path) {
    for (std::size_t at = 0; at < path.size();) {
      const auto byte = static_cast<unsigned char>(path[at]);
      const std::size_t length = byte < 0x80 ? 1 : (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : 0;
      if (length == 0 || at + length > path.size() || (length == 2 && byte < 0xC2)) {
        return false;
      }
      for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(path[at + k]) & 0xC0) != 0x80) {
          return false;
        }
      }
      at += length;
    }
    return true;
  }

  /// `text` as a JSON string, its control characters escaped.
  static std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
      if (c == '"' || c == '\\') {
        out.append(1, '\\').append(1, c);
      } else if (static_cast<unsigned char>(c) < 0x20) {
        static constexpr char kHex[] = "0123456789abcdef";
        out.append("\\u00").append(1, kHex[(c >> 4) & 0xF]).append(1, kHex[c & 0xF]);
      } else {
        out.append(1, c);
      }
    }
    return out + "\"";
  }

  /// The words of an entry's command: the include options, in order, to
  /// directories and files of the tree, out of it and missing, and others
  /// that the reader steps over.
  std::vector<std::string> commandWords(int from) {
    std::vector<std::string> words = {"cc"};
    for (int k = below(6); k > 0; --k) {
      std::string path;
      switch (below(10)) {
        case 0:
          path = top_ + "/outside";
          break;
        case 1:
          path = fromEntry(from, "nowhere");
          break;
        case 2:
          path = fromEntry(from, pick(utf8Files_));
          break;
        default:
          path = fromEntry(from, pick(utf8Directories_));
      }
      static const std::vector<std::string> options = {
          "-I", "-I", "-I", "-iquote", "-iquote", "-isystem", "-idirafter", "-include", "-o", "-D"};
      const std::string& option = pick(options);
      if (option == "-include") {
        path = chance(70) ? fromEntry(from, pick(utf8Files_))
                          : pick(std::vector<std::string>{"a.h", "none.h", top_ + "/outside/ext.h"});
      }
      if (chance(30) && option != "-o" && option != "-D") {
        words.push_back(option + path);
      } else {
        words.insert(words.end(), {option, path});
      }
    }
    if (chance(5)) {
      words.push_back(pick(std::vector<std::string>{"-nostdinc", "--sysroot=" + top_ + "/outside"}));
    }
    return words;
  }

  /// A compile database in `top`/build for some sources of the tree (and
  /// headers, and files that are not there), some compiled twice with other
  /// options, in both forms of a command; `run` given it, and sometimes the
  /// system's directory `top`/outside.
  void makeDatabase(Invocation& run) {
    for (const std::string& path : directories_) {
      if (isUtf8(path)) {
        utf8Directories_.push_back(path);
      }
    }
    std::vector<std::string> sources;
    for (const std::string& file : files_) {
      if (isUtf8(file)) {
        utf8Files_.push_back(file);
      }
    }
    utf8Files_.push_back("nowhere.h");
    // Names that -isystem outside gives, and the system's with --system.
    fs::create_directory(top_ + "/outside/sys");
    for (const std::string name : {"a.h", "types.h", "sys/types.h", "stdio.h"}) {
      writeFile(top_ + "/outside/" + name, "");
    }
    if (chance(15)) {
      run.options.insert(run.options.end(), {"--system", "outside"});
    }
    for (const std::string& file : utf8Files_) {
      if (file.ends_with(".c") || file.ends_with(".cpp") || file.ends_with(".cc") || file.ends_with(".cxx") ||
          file.ends_with(".i") || chance(10)) {
        sources.push_back(file);
      }
    }
    sources.push_back("gone.c");
    std::string text = "[";
    for (int k = 1 + below(2 + 3 * static_cast<std::size_t>(scale_)); k > 0; --k) {
      const int from = below(4);
      std::string directory = from == 0 ? top_ + "/tree" : from == 1 ? "." : "../tree";
      if (from == 2) {
        directory = top_ + "/tree/" + pick(utf8Directories_);
      }
      const std::string source = pick(sources);
      const int builds = chance(30) ? 2 : 1;
      for (int build = 0; build < builds; ++build) {
        const std::vector<std::string> words = commandWords(from);
        std::string entry = "{\"directory\": " + jsonString(directory) +
                            ", \"file\": " + jsonString(fromEntry(from, source)) + ", ";
        if (chance(50)) {
          entry += "\"arguments\": [";
          for (std::size_t at = 0; at < words.size(); ++at) {
            entry += at == 0 ? "" : ", ";
            entry += jsonString(words[at]);
          }
          entry += "]";
        } else {
          std::string command;
          for (const std::string& word : words) {
            command += command.empty() ? "" : " ";
            command += shellQuoted(word);
          }
          entry += "\"command\": " + jsonString(command);
        }
        text += text.size() == 1 ? "\n  " : ",\n  ";
        text += entry + "}";
      }
    }
    fs::create_directory(top_ + "/build");
    writeFile(top_ + "/build/compile_commands.json", text + "\n]\n");
    run.options.insert(run.options.end(), {"-p", chance(50) ? "build" : "build/compile_commands.json"});
  }

  std::string content(const std::string& dir) {
    std::string text;
    for (int k = below(7); k > 0; --k) {
      text += line(dir);
      text += chance(20) ? "\r\n" : "\n";
    }
    if (chance(15)) {
      text += line(dir);  // no line end at the end
    }
    return text;
  }

  std::string top_;
  std::mt19937 random_;
  int scale_;
  bool locked_ = false;
  std::vector<std::string> directories_;  // tree paths, "" for the root
  std::vector<std::string> files_;
  // Those a compile database can name.
  std::vector<std::string> utf8Directories_;
  std::vector<std::string> utf8Files_;
};

/// Compares incdeps-tree with the recipe on the random tree of `seed`; on a
/// difference says the seed and keeps the tree. A tree with a part locked
/// is read by another user, where the tests run as root and that user can
/// reach the tree.
void checkRandomTree(std::uint32_t seed, int scale) {
  const std::string name = "scale " + std::to_string(scale) + ", seed " + std::to_string(seed);
  SCOPED_TRACE(name);
  const bool asOther = ::geteuid() == 0 && !reachableBase().empty();
  TempDir dir(asOther ? reachableBase() : fs::temp_directory_path());
  RandomTree tree(dir.path(), seed, scale);
  const Invocation run = tree.make();
  RunOptions options;
  options.user = tree.locked() && asOther ? kNobody : 0;
  if (!expectRecipesOutcome(run, dir.path(), options)) {
    dir.keep();
    std::string command = options.user != 0
                              ? "setpriv --reuid=65534 --regid=65534 --clear-groups incdeps-tree"
                              : "incdeps-tree";
    for (const std::string& arg : argumentsOf(run)) {
      command += " " + shellQuoted(arg);
    }
    ADD_FAILURE() << name << ": the tree is kept; in " << dir.path().string() << " run " << command;
  }
}

TEST(TreeRandomTest, EveryTreeGivesTheRecipesReport) {
  // 200 small trees, 20 of a few dozen files and 5 of hundreds, in more
  // directories than fit the bits of a word. The seeds are independent: a
  // few are compared at once, each in a directory of its own, the largest
  // first.
  SKIP_WITHOUT_PYTHON();
  struct Batch {
    int scale;
    std::uint32_t seeds;
  };
  std::vector<std::pair<std::uint32_t, int>> trees;
  for (const Batch& batch : {Batch{30, 5}, Batch{6, 20}, Batch{1, 200}}) {
    for (std::uint32_t seed = 1; seed <= batch.seeds; ++seed) {
      trees.emplace_back(seed, batch.scale);
    }
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers(std::clamp(std::thread::hardware_concurrency(), 1U, 4U));
  for (std::thread& worker : workers) {
    worker = std::thread([&] {
      for (std::size_t k = next++; k < trees.size(); k = next++) {
        checkRandomTree(trees[k].first, trees[k].second);
      }
    });
  }
  for (std::thread& worker : workers) {
    worker.join();
  }
}

}  // namespace
#endif
