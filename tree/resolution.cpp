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
    if (searchedPaths.count(path.substr(0, at)) != 0) {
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

struct ChoiceKey {
  const std::string* name;
  std::string_view path;
  friend bool operator==(const ChoiceKey&, const ChoiceKey&) = default;
};
struct ChoiceKeyHash {
  std::size_t operator()(const ChoiceKey& key) const {
    return std::hash<const void*>{}(key.name) ^ (std::hash<std::string_view>{}(key.path) * 31);
  }
};

/// The searched directories' answers, found once for each name and
/// directory above its includers.
class Search {
 public:
  Search(Tree& tree, const std::vector<Directory*>& searched,
         const std::unordered_map<const std::string*, std::unordered_set<Directory*>>& beside)
      : tree_(tree), searched_(searched), beside_(beside) {
    for (std::size_t at = 0; at < searched.size(); ++at) {
      rank_[searched[at]] = at;
      paths_.insert(searched[at]->path);
    }
  }

  /// The file that the searched directories give `name`, included from
  /// `directory`.
  const Choice& answer(Directory* directory, const std::string* name) {
    if (!isPlain(*name)) {
      auto [at, added] = unplain_.try_emplace(name);
      if (added) {
        for (Directory* candidate : searched_) {
          if ((at->second.answer = tree_.lookup(candidate, *name)) != nullptr) {
            break;
          }
        }
      }
      return at->second;
    }
    const Having& having = havingOf(name);
    if (having.inOrder.empty()) {
      return none_;
    }
    std::string_view path = directory->path;
    auto group = having.below.find(path);
    while (group == having.below.end()) {
      path = above(path);
      group = having.below.find(path);
    }
    auto [at, added] = choices_.try_emplace(ChoiceKey{name, group->first});
    if (added) {
      Choice& choice = at->second;
      choice.group = group->second;
      choice.members.insert(choice.group.begin(), choice.group.end());
      choice.answer = tree_.lookup(choice.group.front(), *name);
    }
    return at->second;
  }

  /// Whether another directory than the choice's group may give `name` to
  /// some build: another searched one that has it, or one beside its
  /// includers, below no searched directory but the root (a program's own
  /// directory, which its build searches first), that gives another file.
  bool alternatives(const std::string* name, const Choice& choice) {
    const auto known = having_.find(name);
    if (known == having_.end()) {
      return false;
    }
    if (known->second.inOrder.size() > choice.group.size()) {
      return true;
    }
    for (const auto& [directory, found] : programsOf(name)) {
      if (found != choice.answer) {
        return true;
      }
    }
    return false;
  }

  const Having& havingOf(const std::string* name) {
    auto [at, added] = having_.try_emplace(name);
    if (added) {
      Having& having = at->second;
      for (Directory* directory : tree_.holders(*name)) {
        if (rank_.count(directory) != 0) {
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
    return at->second;
  }

  /// The directories beside an include's includers that are a program's
  /// own, with the file each gives the name.
  const std::unordered_map<Directory*, File*>& programsOf(const std::string* name) {
    auto [at, added] = programs_.try_emplace(name);
    if (added) {
      if (const auto beside = beside_.find(name); beside != beside_.end()) {
        for (Directory* directory : beside->second) {
          if (rank_.count(directory) == 0 && !belowSearched(*directory, paths_)) {
            at->second[directory] = tree_.lookup(directory, *name);
          }
        }
      }
    }
    return at->second;
  }

  const std::unordered_map<Directory*, std::size_t>& rank() const { return rank_; }

 private:
  Tree& tree_;
  const std::vector<Directory*>& searched_;
  const std::unordered_map<const std::string*, std::unordered_set<Directory*>>& beside_;
  std::unordered_map<Directory*, std::size_t> rank_;
  std::unordered_set<std::string_view> paths_;
  std::unordered_map<const std::string*, Having> having_;
  std::unordered_map<ChoiceKey, Choice, ChoiceKeyHash> choices_;
  std::unordered_map<const std::string*, Choice> unplain_;
  std::unordered_map<const std::string*, std::unordered_map<Directory*, File*>> programs_;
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
    if (directories.count(file->directory) != 0) {
      reaching[file].insert(file->directory);
      work.push_back({file, {file->directory}});
    }
  }
  while (!work.empty()) {
    auto [file, added] = std::move(work.back());
    work.pop_back();
    for (File* answer : file->answers) {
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
  const std::string* name;
  const Choice* choice;
};

}  // namespace

Resolution resolveIncludes(Tree& tree, treedisk::Disk& disk, const std::vector<File*>& files,
                           std::vector<GivenDirectory> given) {
  Resolution result;
  result.given = std::move(given);
  std::unordered_map<const std::string*, GivenAnswer> fromGiven;
  std::unordered_map<const std::string*, std::size_t> wantedAt;
  std::vector<std::pair<const std::string*, std::size_t>> wanted;
  // name -> directories whose own files get it beside them
  std::unordered_map<const std::string*, std::unordered_set<Directory*>> beside;
  for (File* file : files) {
    file->answers.assign(file->directives.size(), nullptr);
    for (std::size_t at = 0; at < file->directives.size(); ++at) {
      const Directive& directive = file->directives[at];
      File* answer = directive.quoted ? tree.lookup(file->directory, *directive.name) : nullptr;
      file->answers[at] = answer;
      if (answer != nullptr) {
        beside[directive.name].insert(file->directory);
        continue;
      }
      auto [known, added] = fromGiven.try_emplace(directive.name);
      if (added) {
        known->second = answerFromGiven(tree, disk, result.given, *directive.name);
      }
      if (!known->second.found && isPlain(*directive.name)) {
        auto [slot, fresh] = wantedAt.try_emplace(directive.name, wanted.size());
        if (fresh) {
          wanted.emplace_back(directive.name, 0);
        }
        ++wanted[slot->second].second;
      }
    }
  }
  result.searched = chooseDirectories(tree, wanted);
  Search search(tree, result.searched, beside);
  std::vector<MaybeDepends> maybe;
  for (File* file : files) {
    for (std::size_t at = 0; at < file->directives.size(); ++at) {
      if (file->answers[at] != nullptr) {
        continue;
      }
      const Directive& directive = file->directives[at];
      const GivenAnswer& fromDirectories = fromGiven.at(directive.name);
      if (fromDirectories.found) {
        file->answers[at] = fromDirectories.file;
        if (fromDirectories.file == nullptr) {
          ++result.outside[*directive.name];
        }
        continue;
      }
      const Choice& choice = search.answer(file->directory, directive.name);
      file->answers[at] = choice.answer;
      if (choice.answer == nullptr) {
        (directive.quoted ? result.notInTreeQuoted : result.notInTreeAngled).insert(*directive.name);
      } else if (choice.hasTies() || search.alternatives(directive.name, choice)) {
        maybe.push_back({file, directive.name, &choice});
      }
    }
  }
  // An include depends on the source compiled where another directory than
  // the one chosen is as near its includer, or where the files of another
  // directory that has the name include the includer.
  std::unordered_set<Directory*> watched;
  for (const MaybeDepends& include : maybe) {
    const Having& having = search.havingOf(include.name);
    watched.insert(having.inOrder.begin(), having.inOrder.end());
    for (const auto& [directory, found] : search.programsOf(include.name)) {
      watched.insert(directory);
    }
  }
  const auto reaching = directoriesReaching(files, watched);
  for (const MaybeDepends& include : maybe) {
    const Choice& choice = *include.choice;
    std::set<Directory*> also(choice.group.begin() + 1, choice.group.end());
    const Having& having = search.havingOf(include.name);
    const auto& programs = search.programsOf(include.name);
    if (const auto reached = reaching.find(include.includer); reached != reaching.end()) {
      for (Directory* directory : reached->second) {
        if (having.members.count(directory) != 0) {
          if (choice.members.count(directory) == 0) {
            also.insert(directory);
          }
        } else if (const auto program = programs.find(directory);
                   program != programs.end() && program->second != choice.answer) {
          also.insert(directory);
        }
      }
    }
    if (!also.empty()) {
      Resolution::Depends& entry = result.depends[*include.name];
      ++entry.includes;
      ++entry.gets[choice.answer];
      entry.also.insert(also.begin(), also.end());
    }
  }
  result.rank = search.rank();
  return result;
}

}  // namespace incdepstree
