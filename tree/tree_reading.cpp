// Reading the directives of a tree's files; see tree_reading.h.
#include "tree_reading.h"

#include <algorithm>
#include <array>

namespace incdepstree {

// The match is case-sensitive and looks only at the last suffix: "a.tar.c" gives ".c", while ".h"
// and "..h" are refused because nothing but dots stands before their last one.
bool hasSourceSuffix(std::string_view path) {
  // C and C++ sources and headers, as compilers and editors know them.
  static constexpr std::array<std::string_view, 24> kSuffixes = {
      ".c",   ".h",   ".i",   ".cc", ".cp",  ".cpp", ".cxx", ".c++", ".C",   ".CPP", ".hh",  ".hp",
      ".hpp", ".hxx", ".h++", ".H",  ".HPP", ".inl", ".ipp", ".tcc", ".tpp", ".txx", ".ixx", ".cppm"};
  // The suffix is from the last "." of the last part, unless only dots
  // stand before it there (".h" alone is a name, not a suffix).
  const std::size_t slash = path.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot == std::string_view::npos || base.find_first_not_of('.') >= dot) {
    return false;
  }
  const std::string_view suffix = base.substr(dot);
  return std::find(kSuffixes.begin(), kSuffixes.end(), suffix) != kSuffixes.end();
}

bool isCompiledSource(std::string_view path) {
  static constexpr std::array<std::string_view, 11> kSuffixes = {".c",   ".i", ".cc",  ".cp",  ".cpp", ".cxx",
                                                                 ".c++", ".C", ".CPP", ".ixx", ".cppm"};
  // This check must come first: it guarantees a dot in the last part, so the `rfind` below cannot
  // return npos, on which `substr` would throw.
  if (!hasSourceSuffix(path)) {
    return false;
  }
  const std::string_view suffix = path.substr(path.rfind('.'));
  return std::find(kSuffixes.begin(), kSuffixes.end(), suffix) != kSuffixes.end();
}

std::vector<Directive> forcedDirectives(Tree& tree, treedisk::Disk& disk, NamePool& names,
                                        const std::vector<std::string>& forced,
                                        const std::string& workingDirectory) {
  std::vector<Directive> directives;
  for (const std::string& name : forced) {
    Directive directive;
    const NamePool::Interned interned = names.intern(name);
    directive.name = interned.text;
    directive.nameId = interned.id;
    directive.quoted = true;
    directive.forced = true;
#ifdef _WIN32
    const bool absolute =
        !name.empty() && (name.front() == '/' || name.front() == '\\' || (name.size() > 2 && name[1] == ':'));
#else
    const bool absolute = !name.empty() && name.front() == '/';
#endif
    std::string path = absolute ? std::string() : workingDirectory + "/";
    path += name;
    treedisk::Status status;
    platform::ErrorCode error = 0;
    std::string real;
    // When a step fails, the error is dropped and the directive goes on with neither an answer nor
    // `settled`. An empty name ends here too, as its path is the working directory itself and not
    // a regular file.
    if (disk.status(path, true, status, error) && status.kind == treedisk::Kind::kRegular &&
        disk.realPath(path, real, error)) {
      // Cut where the platform's separators are (on POSIX a backslash is a
      // name's own byte): the name starts past one, or right after a root.
      const std::string above = treedisk::directoryOf(real);
      // For "/src/a.h", `above` is "/src" and the name starts at 4 + 1 = 5; for "/a.h", `above` is
      // the root "/", which is its own directory, so the name starts at 1 + 0.
      const std::size_t base = above.size() + (treedisk::directoryOf(above) == above ? 0 : 1);
      Directory* directory = base < real.size() ? tree.directoryAt(above) : nullptr;
      directive.answer = directory != nullptr ? tree.lookup(directory, real.substr(base)) : nullptr;
      // Set even when the answer is null: the file exists on disk but the tree doesn't hold it,
      // which differs from a name that was not found.
      directive.settled = true;
    }
    directives.push_back(directive);
  }
  return directives;
}

std::size_t addForcedIncludes(const std::vector<File*>& files, const std::vector<Directive>& forced) {
  std::size_t sources = 0;
  if (forced.empty()) {
    return 0;
  }
  for (File* file : files) {
    if (isCompiledSource(file->path)) {
      // Inserting at the front keeps the order of `forced`. Run this after `readFiles`, which
      // replaces each file's list, and only once, since a second call would insert them again.
      file->directives.insert(file->directives.begin(), forced.begin(), forced.end());
      ++sources;
    }
  }
  return sources;
}

// Works through a stack of files, where reading one may push more. The order of reading doesn't
// show in the result, which is sorted at the end.
std::vector<File*> readFiles(Tree& tree, treedisk::Disk& disk, NamePool& names,
                             void (*progress)(std::size_t read, std::size_t known)) {
  std::vector<File*> pending;
  for (File* file : tree.files()) {
    if (hasSourceSuffix(file->path)) {
      file->queued = true;
      pending.push_back(file);
    }
  }
  std::size_t known = pending.size();
  std::vector<bool> looked;  // by name: its holders were queued
  std::vector<File*> read;
  std::vector<Directive> directives;
  while (!pending.empty()) {
    File* file = pending.back();
    pending.pop_back();
    platform::ErrorCode error = 0;
    std::unique_ptr<platform::InputFile> input = disk.open(realPathOf(*file), error);
    if (input != nullptr) {
      // Read into one list that every file reuses, then kept at its size.
      error = readDirectives(*input, names, directives, file->size);
      input.reset();
      file->directives.assign(directives.begin(), directives.end());
    }
    // Covers a failed open and a failed read alike, so no partial list is kept. The file stays
    // `queued`, so it isn't tried again, and it gets no number here.
    if (error != 0) {
      file->directives = {};
      tree.unreadable().emplace_back(file->path, platform::errorText(error));
      continue;
    }
    file->read = true;
    read.push_back(file);
    // The mark is set on pushing, not on reading, so a file named twice while it still waits is
    // pushed once.
    auto queue = [&](File* candidate) {
      if (candidate != nullptr && !candidate->queued) {
        candidate->queued = true;
        pending.push_back(candidate);
        ++known;
      }
    };
    for (Directive& directive : file->directives) {
      // Done for every quoted directive, even for a name already looked up, because the answer
      // depends on the includer's directory.
      if (directive.quoted) {
        // The file beside the includer, which is also the include's answer.
        directive.answer = tree.lookup(file->directory, directive.name);
        queue(directive.answer);
      }
      // Reading files adds names to the pool, so the table grows to the pool's present size; this
      // relies on ids being below `names.size()`.
      if (directive.nameId >= looked.size()) {
        looked.resize(names.size());
      }
      // The holders of a name don't depend on the includer, so one pass per name is enough. If two
      // directories hold "x.def", both files are queued, as which one an include gets isn't
      // decided here.
      if (!looked[directive.nameId] && isPlain(directive.name)) {
        for (Directory* holder : tree.holders(directive.name)) {
          queue(tree.lookup(holder, directive.name));
        }
      }
      looked[directive.nameId] = true;
    }
    // Unreadable files don't reach this line but still count in `known`, so the first number may
    // never catch up with the second. With fewer than 256 files read, there is no call.
    if (progress != nullptr && read.size() % 256 == 0) {
      progress(read.size(), known);
    }
  }
  std::sort(read.begin(), read.end(), [](const File* a, const File* b) { return a->path < b->path; });
  // Numbers are given only after the sort, so they run from 0 without gaps and match the places in
  // the returned list.
  for (std::size_t at = 0; at < read.size(); ++at) {
    read[at]->number = static_cast<std::uint32_t>(at);
  }
  return read;
}

}  // namespace incdepstree
