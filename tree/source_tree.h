// The directories and files of a tree, found as a compiler finds them.
//
// A tree is walked once, without recursion: every directory is walked once
// whatever the number of paths (symbolic links) that reach it, and every
// file is one file whatever the number of names it has. A directory or
// file keeps the tree path by which it was first reached (the real
// directories first, then the links, round by round in the order of their
// paths), so that the same tree always gives the same paths. Names are
// bytes: any byte but NUL may be in one. Looking a name up from a
// directory goes as the kernel goes: "." and empty parts stay, ".." goes up
// from the directory's real path. Time and memory grow with the number of
// entries, not with the depth of the tree or the number of paths to one
// directory.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tree_disk.h"

namespace incdepstree {

struct Directory;
struct File;
struct Directive;

/// A hash for string keys that also finds them by a string_view. Keyed at
/// random for each run: a tree's names are its author's to choose, and no
/// choice of them may pile them into one place of a table.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const;
};

/// What an entry of a directory is: a directory or a file, one of the two.
struct Node {
  Directory* directory = nullptr;
  File* file = nullptr;
};

struct Directory {
  std::string path;  // tree path, "" for the tree's root
  std::string real;  // the path to open it by
  std::unordered_map<std::string, Node, NameHash, std::equal_to<>> entries;
  /// The directory holding the entry by which it was first reached, whose
  /// tree path is its own less the last part; null for the root.
  Directory* pathParent = nullptr;
  /// Its place in a walk of the tree by tree paths, parents first, and the
  /// last place below it: D is below A, or A itself, when A.order <=
  /// D.order <= A.last. Set by the walk.
  std::uint32_t order = 0;
  std::uint32_t last = 0;
  Directory* up = nullptr;  // what ".." gives, null outside the tree
  bool upKnown = false;
};

/// One include directive of a file, as the file writes it, and the file
/// it gets once resolved.
struct Directive {
  std::string_view name;         // interned: one copy a distinct name
  File* answer = nullptr;        // the file it gets, null for none
  std::uint32_t nameId = 0;      // the name's number, 0, 1, 2... as first met
  std::uint16_t nameColumn = 0;  // where the name starts in its piece
  std::uint8_t naming = 0;       // how the report's run reads the name (rewritten_files.h)
  bool quoted : 1 = false;       // "name" rather than <name>
  bool spaced : 1 = false;       // "# include": blanks or tabs after the "#"
  /// Forced in by -include, before the file's own directives.
  bool forced : 1 = false;
  /// Its answer is settled before resolving: a forced file found from the
  /// working directory, of the tree or out of it (answer null).
  bool settled : 1 = false;
};

struct File {
  std::string path;  // tree path
  /// The path to open it by, where it was first reached by a link; null
  /// where it was met in its directory, whose real path and its own name
  /// give it (realPathOf).
  std::unique_ptr<std::string> linkedReal;
  Directory* directory = nullptr;
  std::uint64_t size = 0;    // bytes, once read
  std::uint32_t number = 0;  // its place among the files read, once read
  bool read = false;         // its directives were read
  bool queued = false;       // its directives are to be read
  bool byBuild = false;      // its includes resolved by a compile database
  /// Whether its path holds a byte that no directive's name can: a
  /// delimiter or a line feed. -1 until asked.
  std::int8_t unnameable = -1;
  std::vector<Directive> directives;
};

/// The path to open `file` by.
std::string realPathOf(const File& file);

/// Whether a name is relative with no empty, "." or ".." part.
bool isPlain(std::string_view name);

/// Whether `directory` is `above` or lies below it by tree path.
inline bool isWithin(const Directory& directory, const Directory& above) {
  return above.order <= directory.order && directory.order <= above.last;
}

/// A directory's or file's tree path below `directory`.
std::string treePath(const Directory& directory, std::string_view name);

class Tree {
 public:
  /// The tree whose root is the directory at `real` (an absolute path with
  /// every link resolved).
  Tree(treedisk::Disk& disk, std::string real);

  /// Walks the whole tree. What cannot be read is in `unreadable()`.
  void walk();

  /// The file that `name` gives, looked up from `directory` as the kernel
  /// does; null when it is no file of the tree.
  File* lookup(Directory* directory, std::string_view name);

  /// The directory that ".." gives in `directory`; null outside the tree.
  Directory* parent(Directory* directory);

  /// The directories from which a plain name gives a file, found from its
  /// last part up, each step over the directories of the one before, so
  /// that links do not multiply them, or from its first part down where
  /// fewer directories hold that. In no particular order, each once.
  const std::vector<Directory*>& holders(std::string_view name);

  /// The walked directory at a path, or null.
  Directory* directoryAt(const std::string& path);

  /// Every file, in the order walked.
  const std::vector<File*>& files() const { return files_; }
  /// (tree path, reason) of everything that could not be read.
  std::vector<std::pair<std::string, std::string>>& unreadable() { return unreadable_; }
  /// Tree paths of the views met, not walked into.
  const std::vector<std::string>& views() const { return views_; }

 private:
  struct IdentityHash {
    std::size_t operator()(const treedisk::Identity& id) const {
      return std::hash<std::uint64_t>{}(id.inode * 0x9E3779B97F4A7C15U ^ id.device);
    }
  };
  struct Link {
    Directory* directory;
    std::string name;
  };
  /// An entry that is a directory: the directory that holds it, its name.
  struct Naming {
    const Directory* directory;
    std::string_view name;
    friend bool operator==(const Naming&, const Naming&) = default;
  };
  struct NamingHash {
    std::size_t operator()(const Naming& naming) const {
      return NameHash{}(naming.name) ^ (std::hash<const void*>{}(naming.directory) * 0x9E3779B97F4A7C15U);
    }
  };

  void walkFrom(Directory* top, std::uint64_t device, std::vector<Link>& links);
  /// Sets every directory's `order` and `last`.
  void numberDirectories();
  /// The entries of a directory in byte order; none for a view, or a
  /// directory that cannot be read, which is said.
  bool entriesOf(Directory* directory, std::vector<treedisk::Entry>& entries);
  void follow(Directory* directory, const std::string& name, std::vector<Link>& links);
  void addEntry(Directory* directory, const std::string& name, Node node);
  /// `linkedReal` empty where the file was met in `directory` itself.
  void addFile(Directory* directory, const std::string& name, std::string linkedReal,
               const treedisk::Identity& identity);
  Directory* newDirectory(std::string path, std::string real);
  void cannotRead(std::string path, platform::ErrorCode error);

  treedisk::Disk& disk_;
  // In chunks that never move, so that pointers to them stay valid.
  std::deque<Directory> directoryStore_;
  std::deque<File> fileStore_;
  Directory* root_ = nullptr;
  std::unordered_map<treedisk::Identity, Directory*, IdentityHash> directories_;
  std::unordered_map<treedisk::Identity, File*, IdentityHash> fileIds_;
  /// name -> the directories with a file of that name; the names view the
  /// keys of the directories' entries, which stay where they are.
  std::unordered_map<std::string_view, std::vector<Directory*>, NameHash> byBasename_;
  /// name -> the directories with a directory of that name, each once.
  std::unordered_map<std::string_view, std::vector<Directory*>, NameHash> byDirectoryName_;
  std::unordered_map<std::string, std::vector<Directory*>, NameHash, std::equal_to<>> held_;
  /// (directory, name) -> the directories holding an entry of that name
  /// that is that directory: the steps of holders() up a name's parts.
  std::unordered_map<Naming, std::vector<Directory*>, NamingHash> namedAs_;
  std::vector<File*> files_;
  std::vector<std::pair<std::string, std::string>> unreadable_;
  std::vector<std::string> views_;
};

/// The directory of a view that keeps its records; a directory holding one
/// is a view.
inline constexpr std::string_view kViewMark = ".incdeps";

}  // namespace incdepstree
