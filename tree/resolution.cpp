// Giving every include the file a compiler gives it; see resolution.h.
#include "resolution.h"

#include "directory_choice.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

namespace incdepstree {
namespace {

/// The path of the directory above the one at `path`; "" above the root's own.
std::string_view above(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

/// Whether a directory lies below a searched one other than the root: a
/// part of that directory's program, not a program's own directory.
bool belowSearched(const Directory& directory, const std::unordered_set<std::string_view>& searchedPaths) {
  const std::string_view path = directory.path;
  for (std::size_t at = path.find('/'); at != std::string_view::npos; at = path.find('/', at + 1)) {
    if (searchedPaths.contains(path.substr(0, at))) {
      return true;
    }
  }
  return false;
}

/// The first -I directory that has a name: whether one has, and the file,
/// null for a directory out of the tree.
struct GivenAnswer {
  bool found = false;
  File* file = nullptr;
};

GivenAnswer answerFromGiven(Tree& tree, treedisk::Disk& disk, const std::vector<GivenDirectory>& given,
                            const std::string& name) {
  for (const GivenDirectory& directory : given) {
    if (directory.directory != nullptr) {
      if (File* found = tree.lookup(directory.directory, name)) {
        return {true, found};
      }
    } else if (!name.empty() && name.front() != '/') {
      treedisk::Status status;
      platform::ErrorCode error = 0;
      if (disk.status(directory.outside + "/" + name, true, status, error) &&
          status.kind == treedisk::Kind::kRegular) {
        return {true, nullptr};
      }
    }
  }
  return {};
}

/// The searched directories' answer to a name from the includers below one
/// directory: the file, and the directories as near that have the name
/// (the group, the first of which gives it); the rest of the group are its
/// ties.
struct Choice {
  File* answer = nullptr;
  std::vector<Directory*> group;
  std::unordered_set<Directory*> members;
  [[nodiscard]] bool hasTies() const { return group.size() > 1; }
};

/// For one plain name: the searched directories that have it, in their
/// order, and for every directory above one of them, those below it.
struct Having {
  std::vector<Directory*> inOrder;
  std::unordered_map<std::string_view, std::vector<Directory*>> below;
  std::unordered_set<Directory*> members;
};

/// The searched directories' answers, found once for each name and
/// directory above its includers, and kept for each includer's directory.
class Search {
 public:
  Search(Tree& tree, const NamePool& names, const std::vector<Directory*>& searched,
         const std::vector<std::vector<Directory*>>& beside)
      : tree_(tree),
        names_(names),
        searched_(searched),
        beside_(beside),
        having_(names.size()),
        programs_(names.size()),
        unplain_(names.size()) {
    for (std::size_t at = 0; at < searched.size(); ++at) {
      rank_[searched[at]] = at;
      paths_.insert(searched[at]->path);
    }
  }

  /// The file that the searched directories give name `id`, included from
  /// `directory`.
  const Choice& answer(Directory* directory, std::uint32_t id) {
    const std::string& name = names_.text(id);
    if (!isPlain(name)) {
      if (unplain_[id] == nullptr) {
        unplain_[id] = std::make_unique<Choice>();
        for (Directory* candidate : searched_) {
          if ((unplain_[id]->answer = tree_.lookup(candidate, name)) != nullptr) {
            break;
          }
        }
      }
      return *unplain_[id];
    }
    const auto [known, added] = byIncluder_.try_emplace(IncluderKey{directory, id}, nullptr);
    if (added) {
      known->second = &choose(directory, id);
    }
    return *known->second;
  }

  /// Whether another directory than the choice's group may give name `id`
  /// to some build: another searched one that has it, or one beside its
  /// includers, below no searched directory but the root (a program's own
  /// directory, which its build searches first), that gives another file.
  bool alternatives(std::uint32_t id, const Choice& choice) {
    if (having_[id] == nullptr) {
      return false;
    }
    if (having_[id]->inOrder.size() > choice.group.size()) {
      return true;
    }
    const auto& programs = programsOf(id);
    return std::any_of(programs.begin(), programs.end(),
                       [&](const auto& program) { return program.second != choice.answer; });
  }

  const Having& havingOf(std::uint32_t id) {
    if (having_[id] == nullptr) {
      having_[id] = std::make_unique<Having>();
      Having& having = *having_[id];
      for (Directory* directory : tree_.holders(names_.text(id))) {
        if (rank_.contains(directory)) {
          having.inOrder.push_back(directory);
        }
      }
      std::sort(having.inOrder.begin(), having.inOrder.end(),
                [this](Directory* a, Directory* b) { return rank_.at(a) < rank_.at(b); });
      for (Directory* directory : having.inOrder) {
        std::string_view path = directory->path;
        for (;;) {
          having.below[path].push_back(directory);
          if (path.empty()) {
            break;
          }
          path = above(path);
        }
      }
      having.members.insert(having.inOrder.begin(), having.inOrder.end());
    }
    return *having_[id];
  }

  /// The directories beside an include's includers that are a program's
  /// own, with the file each gives the name.
  const std::unordered_map<Directory*, File*>& programsOf(std::uint32_t id) {
    if (programs_[id] == nullptr) {
      programs_[id] = std::make_unique<std::unordered_map<Directory*, File*>>();
      for (Directory* directory : beside_[id]) {
        if (!rank_.contains(directory) && !belowSearched(*directory, paths_)) {
          (*programs_[id])[directory] = tree_.lookup(directory, names_.text(id));
        }
      }
    }
    return *programs_[id];
  }

  const std::unordered_map<Directory*, std::size_t>& rank() const { return rank_; }

 private:
  struct IncluderKey {
    Directory* directory;
    std::uint32_t id;
    friend bool operator==(const IncluderKey&, const IncluderKey&) = default;
  };
  struct IncluderKeyHash {
    std::size_t operator()(const IncluderKey& key) const {
      return std::hash<const void*>{}(key.directory) ^ (std::size_t{key.id} * 0x9E3779B97F4A7C15U);
    }
  };
  struct GroupKey {
    std::uint32_t id;
    std::string_view path;
    friend bool operator==(const GroupKey&, const GroupKey&) = default;
  };
  struct GroupKeyHash {
    std::size_t operator()(const GroupKey& key) const {
      return std::hash<std::string_view>{}(key.path) ^ (std::size_t{key.id} * 0x9E3779B97F4A7C15U);
    }
  };

  /// Of the searched directories that have the name, the one nearest the
  /// includer: those below the deepest directory above it that has one of
  /// them below it, the first searched giving the file.
  const Choice& choose(Directory* directory, std::uint32_t id) {
    const Having& having = havingOf(id);
    if (having.inOrder.empty()) {
      return none_;
    }
    std::string_view path = directory->path;
    auto group = having.below.find(path);
    while (group == having.below.end()) {
      path = above(path);
      group = having.below.find(path);
    }
    auto [at, added] = choices_.try_emplace(GroupKey{id, group->first});
    if (added) {
      Choice& choice = at->second;
      choice.group = group->second;
      choice.members.insert(choice.group.begin(), choice.group.end());
      choice.answer = tree_.lookup(choice.group.front(), names_.text(id));
    }
    return at->second;
  }

  Tree& tree_;
  const NamePool& names_;
  const std::vector<Directory*>& searched_;
  const std::vector<std::vector<Directory*>>& beside_;
  std::unordered_map<Directory*, std::size_t> rank_;
  std::unordered_set<std::string_view> paths_;
  std::vector<std::unique_ptr<Having>> having_;
  std::vector<std::unique_ptr<std::unordered_map<Directory*, File*>>> programs_;
  std::vector<std::unique_ptr<Choice>> unplain_;
  std::unordered_map<GroupKey, Choice, GroupKeyHash> choices_;
  std::unordered_map<IncluderKey, const Choice*, IncluderKeyHash> byIncluder_;
  Choice none_;
};

/// For each file, which of `directories` have a file, directly in them,
/// that includes it, directly or not, through the answers given; found in
/// one pass over the includes that goes on until no directory is added.
std::unordered_map<File*, std::unordered_set<Directory*>> directoriesReaching(
    const std::vector<File*>& files, const std::unordered_set<Directory*>& directories) {
  std::unordered_map<File*, std::unordered_set<Directory*>> reaching;
  std::vector<std::pair<File*, std::vector<Directory*>>> work;
  for (File* file : files) {
    if (directories.contains(file->directory)) {
      reaching[file].insert(file->directory);
      work.push_back({file, {file->directory}});
    }
  }
  while (!work.empty()) {
    auto [file, added] = std::move(work.back());
    work.pop_back();
    for (const Directive& directive : file->directives) {
      File* answer = directive.answer;
      if (answer == nullptr || !answer->read) {
        continue;
      }
      std::unordered_set<Directory*>& before = reaching[answer];
      std::vector<Directory*> fresh;
      for (Directory* directory : added) {
        if (before.insert(directory).second) {
          fresh.push_back(directory);
        }
      }
      if (!fresh.empty()) {
        work.emplace_back(answer, std::move(fresh));
      }
    }
  }
  return reaching;
}

struct MaybeDepends {
  File* includer;
  std::uint32_t id;
  const Choice* choice;
};

/// For each name, the directories whose own files get it beside them: each
/// once, in no particular order.
void addBeside(std::vector<std::vector<Directory*>>& beside, std::uint32_t id, Directory* directory) {
  std::vector<Directory*>& directories = beside[id];
  // The files of one directory mostly come one after another.
  if (directories.empty() || directories.back() != directory) {
    directories.push_back(directory);
  }
}

}  // namespace

Resolution resolveIncludes(Tree& tree, treedisk::Disk& disk, const NamePool& names,
                           const std::vector<File*>& files, std::vector<GivenDirectory> given) {
  Resolution result;
  result.given = std::move(given);
  const std::size_t nameCount = names.size();
  std::vector<GivenAnswer> fromGiven(nameCount);
  std::vector<std::uint8_t> givenKnown(nameCount, 0);
  std::vector<std::size_t> wantedCount(nameCount, 0);
  std::vector<std::uint32_t> wantedOrder;
  std::vector<std::vector<Directory*>> beside(nameCount);
  for (File* file : files) {
    for (Directive& directive : file->directives) {
      const std::uint32_t id = directive.nameId;
      directive.answer = directive.quoted ? tree.lookup(file->directory, *directive.name) : nullptr;
      if (directive.answer != nullptr) {
        addBeside(beside, id, file->directory);
        continue;
      }
      if (givenKnown[id] == 0) {
        givenKnown[id] = isPlain(*directive.name) ? 2 : 1;
        fromGiven[id] = answerFromGiven(tree, disk, result.given, *directive.name);
      }
      if (!fromGiven[id].found && givenKnown[id] == 2) {
        if (wantedCount[id]++ == 0) {
          wantedOrder.push_back(id);
        }
      }
    }
  }
  for (std::vector<Directory*>& directories : beside) {
    std::sort(directories.begin(), directories.end());
    directories.erase(std::unique(directories.begin(), directories.end()), directories.end());
  }
  std::vector<std::pair<const std::string*, std::size_t>> wanted;
  wanted.reserve(wantedOrder.size());
  for (const std::uint32_t id : wantedOrder) {
    wanted.emplace_back(&names.text(id), wantedCount[id]);
  }
  result.searched = chooseDirectories(tree, wanted);
  Search search(tree, names, result.searched, beside);
  std::vector<MaybeDepends> maybe;
  for (File* file : files) {
    for (Directive& directive : file->directives) {
      if (directive.answer != nullptr) {
        continue;
      }
      const std::uint32_t id = directive.nameId;
      if (fromGiven[id].found) {
        directive.answer = fromGiven[id].file;
        if (directive.answer == nullptr) {
          ++result.outside[*directive.name];
        }
        continue;
      }
      const Choice& choice = search.answer(file->directory, id);
      directive.answer = choice.answer;
      if (choice.answer == nullptr) {
        (directive.quoted ? result.notInTreeQuoted : result.notInTreeAngled).insert(*directive.name);
      } else if (choice.hasTies() || search.alternatives(id, choice)) {
        maybe.push_back({file, id, &choice});
      }
    }
  }
  // An include depends on the source compiled where another directory than
  // the one chosen is as near its includer, or where the files of another
  // directory that has the name include the includer.
  std::unordered_set<Directory*> watched;
  for (const MaybeDepends& include : maybe) {
    const Having& having = search.havingOf(include.id);
    watched.insert(having.inOrder.begin(), having.inOrder.end());
    for (const auto& [directory, found] : search.programsOf(include.id)) {
      watched.insert(directory);
    }
  }
  const auto reaching = directoriesReaching(files, watched);
  for (const MaybeDepends& include : maybe) {
    const Choice& choice = *include.choice;
    std::set<Directory*> also(choice.group.begin() + 1, choice.group.end());
    const Having& having = search.havingOf(include.id);
    const auto& programs = search.programsOf(include.id);
    if (const auto reached = reaching.find(include.includer); reached != reaching.end()) {
      for (Directory* directory : reached->second) {
        if (having.members.contains(directory)) {
          if (!choice.members.contains(directory)) {
            also.insert(directory);
          }
        } else if (const auto program = programs.find(directory);
                   program != programs.end() && program->second != choice.answer) {
          also.insert(directory);
        }
      }
    }
    if (!also.empty()) {
      Resolution::Depends& entry = result.depends[names.text(include.id)];
      ++entry.includes;
      ++entry.gets[choice.answer];
      entry.also.insert(also.begin(), also.end());
    }
  }
  result.rank = search.rank();
  return result;
}

}  // namespace incdepstree
