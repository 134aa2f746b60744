// The directories and files of a tree; see source_tree.h.
#include "source_tree.h"

#include <algorithm>
#include <unordered_set>

#include "name_hash.h"

namespace incdepstree {
namespace {

// Directories of version control, and quilt's copies of patched files
// (.pc), which hold no sources of the tree.
bool isSkippedDirectory(std::string_view name) {
  // An exact, case-sensitive match on the whole name: "CVS" is skipped, but "cvs" or ".gitmodules"
  // is walked like any other entry.
  return name == ".git" || name == ".hg" || name == ".svn" || name == ".bzr" || name == "CVS" ||
         name == ".pc";
}

// The size is reserved first, so that a path is built with one allocation: this runs for nearly
// every entry of the tree.
std::string joined(const std::string& directory, std::string_view name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path.append(directory).append(1, '/').append(name);
  return path;
}

}  // namespace

// The key is made on the first call and stays the same for the rest of the run. Every table hashed
// by it depends on that: with another key, the names already placed would no longer be found. The
// order in which such a table is iterated differs from run to run, so no output may follow it.
std::size_t NameHash::operator()(std::string_view name) const {
  static const incdeps::HashKey key = incdeps::randomHashKey();
  return static_cast<std::size_t>(incdeps::keyedHashName(name, key));
}

// Parts are checked between slashes, the last one included, so a slash at either end or a doubled
// one fails by its empty part: "/a", "a/" and "a//b" are not plain, "a/b.h" is.
bool isPlain(std::string_view name) {
  if (name.empty()) {
    return false;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = name.find('/', start);
    const std::string_view part =
        name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") {
      return false;
    }
    if (slash == std::string_view::npos) {
      return true;
    }
    start = slash + 1;
  }
}

// A file met in its directory stores no real path of its own. For the tree path "src/a.h" in a
// directory whose real path is "/t/src", the part after the last slash is joined to give
// "/t/src/a.h". A file of the root has no slash in its path, so the whole path is its name.
std::string realPathOf(const File& file) {
  if (file.linkedReal != nullptr) {
    return *file.linkedReal;
  }
  const std::size_t slash = file.path.rfind('/');
  return joined(file.directory->real, slash == std::string::npos
                                          ? std::string_view(file.path)
                                          : std::string_view(file.path).substr(slash + 1));
}

// The root's path is empty, and joining to it would put a slash in front: a file "a.h" of the root
// is "a.h", not "/a.h".
std::string treePath(const Directory& directory, std::string_view name) {
  return directory.path.empty() ? std::string(name) : joined(directory.path, name);
}

Tree::Tree(treedisk::Disk& disk, std::string real) : disk_(disk) {
  root_ = newDirectory("", std::move(real));
}

// Only makes the record. The caller enters it in directories_ under its identity, and does so
// before walking it, so that a link leading back to it finds it known.
Directory* Tree::newDirectory(std::string path, std::string real) {
  Directory* directory = &directoryStore_.emplace_back();
  directory->path = std::move(path);
  directory->real = std::move(real);
  return directory;
}

void Tree::cannotRead(std::string path, platform::ErrorCode error) {
  unreadable_.emplace_back(std::move(path), platform::errorText(error));
}

// Real directories are walked in full before any link is followed, so a directory reachable both
// ways keeps its real tree path. Names are looked up only after this: holders() keeps its answers
// and would not see entries added later.
void Tree::walk() {
  treedisk::Status status;
  platform::ErrorCode error = 0;
  if (!disk_.status(root_->real, true, status, error)) {
    cannotRead("", error);
    return;
  }
  directories_[status.identity] = root_;
  std::vector<Link> links;
  walkFrom(root_, status.identity.device, links);
  // The links, round by round in the order of their tree paths: a link to a
  // directory walked already is one more name of it.
  while (!links.empty()) {
    // Sorting by tree path makes the outcome independent of the order in which the links were met:
    // of two links to one unwalked directory, the one with the smaller path names it. Links met
    // while following go to the next round. The rounds end because a directory is walked once, so
    // each link is met once.
    std::vector<std::pair<std::string, std::size_t>> order;
    order.reserve(links.size());
    for (std::size_t i = 0; i < links.size(); ++i) {
      order.emplace_back(treePath(*links[i].directory, links[i].name), i);
    }
    std::sort(order.begin(), order.end());
    std::vector<Link> found;
    for (const auto& [path, at] : order) {
      follow(links[at].directory, links[at].name, found);
    }
    links = std::move(found);
  }
  numberDirectories();
}

// Example: a root holding A and C, with B in A. The root gets 0, C gets 1, A gets 2 and B gets 3.
// A's last is then 3 and the root's is 3, so what lies below A is exactly the range 2 to 3.
// Siblings may be numbered in either order, as only the nesting of the ranges matters.
void Tree::numberDirectories() {
  std::unordered_map<Directory*, std::vector<Directory*>> children;
  for (Directory& directory : directoryStore_) {
    if (directory.pathParent != nullptr) {
      children[directory.pathParent].push_back(&directory);
    }
  }
  // Depth first without recursion: a directory is numbered when met, and
  // its last place is known once everything below it has been.
  std::uint32_t next = 0;
  std::vector<std::pair<Directory*, bool>> stack = {{root_, false}};
  while (!stack.empty()) {
    auto [directory, done] = stack.back();
    stack.pop_back();
    if (done) {
      directory->last = next - 1;
      continue;
    }
    directory->order = next++;
    // Pushed under its children, so this second visit comes up only after everything below the
    // directory has been numbered, when next - 1 is the last number given there.
    stack.emplace_back(directory, true);
    if (const auto below = children.find(directory); below != children.end()) {
      for (Directory* child : below->second) {
        stack.emplace_back(child, false);
      }
    }
  }
}

// The device travels with each directory on the stack, because a directory below may be a mount of
// another file system, and an inode number identifies a file only within its device.
void Tree::walkFrom(Directory* top, std::uint64_t device, std::vector<Link>& links) {
  std::vector<std::pair<Directory*, std::uint64_t>> stack = {{top, device}};
  std::vector<treedisk::Entry> entries;
  while (!stack.empty()) {
    const auto [directory, here] = stack.back();
    stack.pop_back();
    std::vector<std::pair<Directory*, std::uint64_t>> below;
    entriesOf(directory, entries);
    for (treedisk::Entry& entry : entries) {
      if (entry.kind == treedisk::Kind::kLink) {
        // Links are only collected here. Following one at once could give a real directory the
        // path of a link to it.
        links.push_back({directory, std::move(entry.name)});
      } else if (entry.kind == treedisk::Kind::kDirectory) {
        if (isSkippedDirectory(entry.name)) {
          continue;
        }
        const std::string real = joined(directory->real, entry.name);
        treedisk::Status status;
        platform::ErrorCode error = 0;
        if (!disk_.status(real, false, status, error)) {
          cannotRead(treePath(*directory, entry.name), error);
          continue;
        }
        // A directory already walked gets one more name here and is not walked again, which also
        // keeps a cycle from running forever.
        if (const auto known = directories_.find(status.identity); known != directories_.end()) {
          addEntry(directory, entry.name, {known->second, nullptr});
          continue;
        }
        Directory* child = newDirectory(treePath(*directory, entry.name), real);
        // Met in its real parent, so ".." is known here without asking the disk. A directory
        // reached by a link leaves this open for parent() to find.
        child->pathParent = directory;
        child->up = directory;
        child->upKnown = true;
        directories_[status.identity] = child;
        addEntry(directory, entry.name, {child, nullptr});
        below.emplace_back(child, status.identity.device);
      } else if (entry.kind == treedisk::Kind::kRegular) {
        // With an inode in the entry the file needs no status call of its own; only an entry
        // without one costs that call.
        treedisk::Identity identity{here, entry.inode};
        if (!entry.hasInode) {
          treedisk::Status status;
          platform::ErrorCode error = 0;
          if (!disk_.status(joined(directory->real, entry.name), false, status, error)) {
            cannotRead(treePath(*directory, entry.name), error);
            continue;
          }
          identity = status.identity;
        }
        addFile(directory, entry.name, {}, identity);
      }
    }
    // Pushed in reverse, so that the first by name is popped first and the walk goes depth first
    // in name order.
    stack.insert(stack.end(), below.rbegin(), below.rend());
  }
}

bool Tree::entriesOf(Directory* directory, std::vector<treedisk::Entry>& entries) {
  entries.clear();
  platform::ErrorCode error = 0;
  if (!disk_.list(directory->real, entries, error)) {
    // Drops whatever was listed before the failure, so a directory is taken whole or not at all.
    entries.clear();
    cannotRead(directory->path, error);
    return false;
  }
  std::sort(entries.begin(), entries.end(),
            [](const treedisk::Entry& a, const treedisk::Entry& b) { return a.name < b.name; });
  // The root is exempt: a tree whose own root holds the mark is still walked.
  if (directory != root_) {
    for (const treedisk::Entry& entry : entries) {
      if (entry.name != kViewMark) {
        continue;
      }
      bool isDirectory = entry.kind == treedisk::Kind::kDirectory;
      if (entry.kind == treedisk::Kind::kLink) {
        treedisk::Status status;
        platform::ErrorCode error2 = 0;
        // A link to a directory counts as the mark too. One whose status fails does not, and the
        // directory is walked as usual.
        isDirectory = disk_.status(joined(directory->real, entry.name), true, status, error2) &&
                      status.kind == treedisk::Kind::kDirectory;
      }
      if (isDirectory) {
        views_.push_back(directory->path);
        entries.clear();
        return false;
      }
    }
  }
  return true;
}

// The first entry of a name stays, and the indexes grow only when an entry is new, so no directory
// is listed twice under one name. They must view at->first, the key kept in the map, and not
// `name`, which belongs to the caller and may be gone after the call.
void Tree::addEntry(Directory* directory, const std::string& name, Node node) {
  const auto [at, added] = directory->entries.emplace(name, node);
  if (!added) {
    return;
  }
  if (node.directory != nullptr) {
    namedAs_[Naming{node.directory, at->first}].push_back(directory);
    byDirectoryName_[at->first].push_back(directory);
  } else {
    byBasename_[at->first].push_back(directory);
  }
}

void Tree::addFile(Directory* directory, const std::string& name, std::string linkedReal,
                   const treedisk::Identity& identity) {
  // A further name of a known file, by hard link or symbolic link, becomes an entry only: the File
  // keeps its first path and is in files_ once.
  if (const auto known = fileIds_.find(identity); known != fileIds_.end()) {
    addEntry(directory, name, {nullptr, known->second});
    return;
  }
  File* file = &fileStore_.emplace_back();
  file->path = treePath(*directory, name);
  if (!linkedReal.empty()) {
    file->linkedReal = std::make_unique<std::string>(std::move(linkedReal));
  }
  file->directory = directory;
  fileIds_[identity] = file;
  files_.push_back(file);
  addEntry(directory, name, {nullptr, file});
}

void Tree::follow(Directory* directory, const std::string& name, std::vector<Link>& links) {
  // A dangling link is no file, as for a compiler.
  const std::string link = joined(directory->real, name);
  treedisk::Status status;
  platform::ErrorCode error = 0;
  if (!disk_.status(link, true, status, error)) {
    return;
  }
  std::string real;
  if (status.kind == treedisk::Kind::kDirectory) {
    if (isSkippedDirectory(name)) {
      return;
    }
    // The link becomes an entry for the directory already walked, whose path, pathParent and up
    // stay as they were.
    if (const auto known = directories_.find(status.identity); known != directories_.end()) {
      addEntry(directory, name, {known->second, nullptr});
      return;
    }
    // The resolved path is kept, not the link's, because parent() takes ".." from it.
    if (!disk_.realPath(link, real, error)) {
      return;
    }
    Directory* child = newDirectory(treePath(*directory, name), std::move(real));
    child->pathParent = directory;
    directories_[status.identity] = child;
    addEntry(directory, name, {child, nullptr});
    walkFrom(child, status.identity.device, links);
  } else if (status.kind == treedisk::Kind::kRegular) {
    if (!disk_.realPath(link, real, error)) {
      return;
    }
    addFile(directory, name, std::move(real), status.identity);
  }
}

// For a link "a/l" to "/t/x/y", ".." is the directory at "/t/x", not "a". upKnown is set before
// the search, so a null answer is remembered as well and the disk is asked once a directory. The
// root's up stays null.
Directory* Tree::parent(Directory* directory) {
  if (!directory->upKnown) {
    directory->upKnown = true;
    if (directory != root_) {
      directory->up = directoryAt(treedisk::directoryOf(directory->real));
    }
  }
  return directory->up;
}

// Each part but the last must be a directory: an entry that is a file has a null directory there
// and ends the search. In the same way, a last part that names a directory gives null, its file
// being null.
File* Tree::lookup(Directory* directory, std::string_view name) {
  if (name.empty() || name.front() == '/') {
    return nullptr;
  }
  Directory* node = directory;
  std::size_t start = 0;
  for (std::size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', start)) {
    const std::string_view part = name.substr(start, slash - start);
    start = slash + 1;
    if (part.empty() || part == ".") {
      continue;
    }
    if (part == "..") {
      node = parent(node);
    } else {
      const auto found = node->entries.find(part);
      node = found == node->entries.end() ? nullptr : found->second.directory;
    }
    if (node == nullptr) {
      return nullptr;
    }
  }
  const auto found = node->entries.find(name.substr(start));
  return found == node->entries.end() ? nullptr : found->second.file;
}

const std::vector<Directory*>& Tree::holders(std::string_view name) {
  static const std::vector<Directory*> kNone;
  // byBasename_ already holds this answer, so it is not copied into held_.
  if (name.find('/') == std::string_view::npos) {
    // A name of one part: the directories with a file of that name.
    const auto found = byBasename_.find(name);
    return found == byBasename_.end() ? kNone : found->second;
  }
  if (const auto known = held_.find(name); known != held_.end()) {
    return known->second;
  }
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', start)) {
    parts.push_back(name.substr(start, slash - start));
    start = slash + 1;
  }
  std::vector<Directory*> current;
  if (const auto found = byBasename_.find(name.substr(start)); found != byBasename_.end()) {
    current = found->second;
  }
  // From the first part down instead, where fewer directories hold an
  // entry of the first part's name than a file of the last: "mod/include/a.h"
  // in a tree whose every module has an include/a.h.
  if (!parts.empty() && !current.empty()) {
    // With "mod" held by 1 directory and "a.h" by 400, this makes one lookup instead of starting
    // from 400 directories. A first part that no directory holds settles the answer at once: the
    // emptied list skips the loop below.
    const auto first = byDirectoryName_.find(parts.front());
    if (first == byDirectoryName_.end()) {
      current.clear();
    } else if (first->second.size() < current.size()) {
      std::vector<Directory*> found;
      for (Directory* holder : first->second) {
        if (lookup(holder, name) != nullptr) {
          found.push_back(holder);
        }
      }
      return found.empty() ? kNone : held_.emplace(std::string(name), std::move(found)).first->second;
    }
  }
  std::unordered_set<Directory*> seen;
  // For "mod/include/a.h", the list starts as the directories with a file "a.h". The step
  // "include" replaces it by those holding one of these under the name "include", and the step
  // "mod" does the same again. After each step the list is where the rest of the name, from that
  // part on, gives a file.
  for (auto part = parts.rbegin(); part != parts.rend() && !current.empty(); ++part) {
    std::vector<Directory*> above;
    seen.clear();
    for (Directory* below : current) {
      const auto holders = namedAs_.find(Naming{below, *part});
      if (holders == namedAs_.end()) {
        continue;
      }
      for (Directory* holder : holders->second) {
        if (seen.insert(holder).second) {
          above.push_back(holder);
        }
      }
    }
    current = std::move(above);
  }
  // Names that no directory holds are many in some trees and cheap to
  // look at again: only the others are kept.
  return current.empty() ? kNone : held_.emplace(std::string(name), std::move(current)).first->second;
}

// Compared by identity and not by text, so any path that leads to a walked directory finds it,
// whatever links it passes through.
Directory* Tree::directoryAt(const std::string& path) {
  treedisk::Status status;
  platform::ErrorCode error = 0;
  if (!disk_.status(path, true, status, error)) {
    return nullptr;
  }
  const auto found = directories_.find(status.identity);
  return found == directories_.end() ? nullptr : found->second;
}

}  // namespace incdepstree
