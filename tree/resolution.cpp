// Giving every include the file a compiler gives it; see resolution.h.
#include "resolution.h"

#include "directory_choice.h"
#include "reaching.h"
#include "system_evidence.h"

#include <algorithm>
#include <deque>
#include <span>
#include <unordered_set>
#include <utility>

namespace incdepstree {
namespace {

/// Whether a directory lies below a searched one other than the root: a
/// part of that directory's program, not a program's own directory. The
/// directories above one by its tree path are its path parents.
bool belowSearched(const Directory& directory, const std::unordered_map<Directory*, std::size_t>& rank) {
  for (Directory* above = directory.pathParent; above != nullptr && above->pathParent != nullptr;
       above = above->pathParent) {
    if (rank.contains(above)) {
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
                            std::string_view name) {
  for (const GivenDirectory& directory : given) {
    if (directory.directory != nullptr) {
      if (File* found = tree.lookup(directory.directory, name)) {
        return {true, found};
      }
    } else if (!name.empty() && name.front() != '/') {
      treedisk::Status status;
      platform::ErrorCode error = 0;
      if (disk.status(directory.outside + "/" + std::string(name), true, status, error) &&
          status.kind == treedisk::Kind::kRegular) {
        return {true, nullptr};
      }
    }
  }
  return {};
}

/// The searched directories' answer to a name from the includers below one
/// directory: the file, and the directories as near that have the name
/// (the group, below `above`; the first searched of which gives the file);
/// the rest of the group are its ties.
struct Choice {
  File* answer = nullptr;
  const Directory* above = nullptr;
  std::span<Directory* const> group;  // by tree order
  Directory* first = nullptr;         // of the group, the first searched
  /// Whether another directory may give another build another file: -1
  /// until asked (Search::mayDiffer).
  mutable std::int8_t mayDiffer = -1;
  [[nodiscard]] bool hasTies() const { return group.size() > 1; }
};

/// For one plain name: the searched directories that have it, in the tree
/// order of directories, so that those below one directory are side by side.
struct Having {
  std::vector<Directory*> byTreeOrder;

  [[nodiscard]] bool has(const Directory* directory) const {
    const auto at =
        std::lower_bound(byTreeOrder.begin(), byTreeOrder.end(), directory->order,
                         [](const Directory* d, std::uint32_t order) { return d->order < order; });
    return at != byTreeOrder.end() && *at == directory;
  }
  /// Those at `above` or below it.
  [[nodiscard]] std::span<Directory* const> within(const Directory& above) const {
    const auto from =
        std::lower_bound(byTreeOrder.begin(), byTreeOrder.end(), above.order,
                         [](const Directory* d, std::uint32_t order) { return d->order < order; });
    const auto to = std::upper_bound(from, byTreeOrder.end(), above.last,
                                     [](std::uint32_t last, const Directory* d) { return last < d->order; });
    return {from, to};
  }
};

/// The searched directories' answers, found once for each name and
/// directory above its includers.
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
    }
  }

  /// The file that the searched directories give name `id`, included from
  /// `directory`.
  const Choice& answer(Directory* directory, std::uint32_t id) {
    const std::string_view name = names_.text(id);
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
    return choose(directory, id);
  }

  /// Whether the include of name `id` that got `choice` may get another
  /// file in another build: the choice has ties, or there are alternatives.
  bool mayDiffer(std::uint32_t id, const Choice& choice) {
    if (choice.mayDiffer < 0) {
      choice.mayDiffer = choice.hasTies() || alternatives(id, choice) ? 1 : 0;
    }
    return choice.mayDiffer != 0;
  }

  const Having& havingOf(std::uint32_t id) {
    if (having_[id] == nullptr) {
      Having having;
      for (Directory* directory : tree_.holders(names_.text(id))) {
        if (rank_.contains(directory)) {
          having.byTreeOrder.push_back(directory);
        }
      }
      std::sort(having.byTreeOrder.begin(), having.byTreeOrder.end(),
                [](const Directory* a, const Directory* b) { return a->order < b->order; });
      // The names that no searched directory has, often most, share one.
      having_[id] = having.byTreeOrder.empty() ? &noneHaving_ : &havingStore_.emplace_back(std::move(having));
    }
    return *having_[id];
  }

  /// The directories beside an include's includers that are a program's
  /// own, with the file each gives the name.
  const std::unordered_map<Directory*, File*>& programsOf(std::uint32_t id) {
    if (programs_[id] == nullptr) {
      programs_[id] = std::make_unique<std::unordered_map<Directory*, File*>>();
      for (Directory* directory : beside_[id]) {
        if (!rank_.contains(directory) && !belowSearched(*directory, rank_)) {
          (*programs_[id])[directory] = tree_.lookup(directory, names_.text(id));
        }
      }
    }
    return *programs_[id];
  }

  const std::unordered_map<Directory*, std::size_t>& rank() const { return rank_; }

 private:
  /// Whether another directory than the choice's group may give name `id`
  /// to some build: another searched one that has it, or one beside its
  /// includers, below no searched directory but the root (a program's own
  /// directory, which its build searches first), that gives another file.
  bool alternatives(std::uint32_t id, const Choice& choice) {
    if (having_[id] == nullptr) {
      return false;
    }
    if (having_[id]->byTreeOrder.size() > choice.group.size()) {
      return true;
    }
    const auto& programs = programsOf(id);
    return std::any_of(programs.begin(), programs.end(),
                       [&](const auto& program) { return program.second != choice.answer; });
  }

  struct GroupKey {
    std::uint32_t id;
    const Directory* above;
    friend bool operator==(const GroupKey&, const GroupKey&) = default;
  };
  struct GroupKeyHash {
    std::size_t operator()(const GroupKey& key) const {
      return std::hash<const void*>{}(key.above) ^ (std::size_t{key.id} * 0x9E3779B97F4A7C15U);
    }
  };

  /// Of the searched directories that have the name, the one nearest the
  /// includer: those below the deepest directory above it that has one of
  /// them below it, the first searched giving the file.
  const Choice& choose(Directory* directory, std::uint32_t id) {
    const Having& having = havingOf(id);
    if (having.byTreeOrder.empty()) {
      return none_;
    }
    // The root is above every directory that has the name.
    const Directory* above = directory;
    std::span<Directory* const> group = having.within(*above);
    while (group.empty()) {
      above = above->pathParent;
      group = having.within(*above);
    }
    auto [at, added] = choices_.try_emplace(GroupKey{id, above});
    if (added) {
      Choice& choice = at->second;
      choice.above = above;
      choice.group = group;
      choice.first = *std::min_element(group.begin(), group.end(), [this](Directory* a, Directory* b) {
        return rank_.at(a) < rank_.at(b);
      });
      choice.answer = tree_.lookup(choice.first, names_.text(id));
    }
    return at->second;
  }

  Tree& tree_;
  const NamePool& names_;
  const std::vector<Directory*>& searched_;
  const std::vector<std::vector<Directory*>>& beside_;
  std::unordered_map<Directory*, std::size_t> rank_;
  std::vector<const Having*> having_;
  std::deque<Having> havingStore_;
  Having noneHaving_;
  std::vector<std::unique_ptr<std::unordered_map<Directory*, File*>>> programs_;
  std::vector<std::unique_ptr<Choice>> unplain_;
  std::unordered_map<GroupKey, Choice, GroupKeyHash> choices_;
  Choice none_;
};

struct MaybeDepends {
  File* includer;
  std::uint32_t id;
  const Choice* choice;
  bool quoted;
};

/// An include of a name the system has that a found directory also gives.
struct SystemCandidate {
  File* includer;
  Directive* directive;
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

void countNotInTree(Resolution& result, std::uint32_t id, bool quoted) {
  if (result.counted.size() <= id) {
    result.counted.resize(std::size_t{id} + 1, 0);
  }
  // Each name once for each of the two ways of writing it.
  const std::uint8_t written = quoted ? 2 : 1;
  if ((result.counted[id] & written) == 0) {
    result.counted[id] |= written;
    ++(quoted ? result.notInTreeQuoted : result.notInTreeAngled);
  }
}

void countFromSystem(Resolution& result, std::uint32_t id) {
  if (result.counted.size() <= id) {
    result.counted.resize(std::size_t{id} + 1, 0);
  }
  if ((result.counted[id] & 4) == 0) {
    result.counted[id] |= 4;
    ++result.fromSystem;
  }
}

Resolution resolveIncludes(Tree& tree, treedisk::Disk& disk, const NamePool& names,
                           const std::vector<File*>& files, std::vector<GivenDirectory> given,
                           SystemHeaders& system, Resolution fromBuild) {
  Resolution result = std::move(fromBuild);
  result.given = std::move(given);
  result.system = system.directories();
  const std::size_t nameCount = names.size();
  std::vector<GivenAnswer> fromGiven(nameCount);
  std::vector<std::uint8_t> givenKnown(nameCount, 0);
  std::vector<std::size_t> wantedCount(nameCount, 0);
  std::vector<std::uint32_t> wantedOrder;
  std::vector<std::vector<Directory*>> beside(nameCount);
  for (File* file : files) {
    if (file->byBuild) {
      continue;
    }
    for (Directive& directive : file->directives) {
      const std::uint32_t id = directive.nameId;
      // A quoted name's file beside its includer was found as it was read;
      // a forced one's from the working directory.
      if (directive.answer != nullptr || directive.settled) {
        if (!directive.forced) {
          addBeside(beside, id, file->directory);
        }
        continue;
      }
      if (givenKnown[id] == 0) {
        givenKnown[id] = isPlain(directive.name) ? 2 : 1;
        fromGiven[id] = answerFromGiven(tree, disk, result.given, directive.name);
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
  std::vector<std::pair<std::string_view, std::size_t>> wanted;
  wanted.reserve(wantedOrder.size());
  for (const std::uint32_t id : wantedOrder) {
    wanted.emplace_back(names.text(id), wantedCount[id]);
  }
  result.searched = chooseDirectories(tree, wanted);
  struct Workings {
    std::vector<std::vector<Directory*>> beside;
    std::vector<GivenAnswer> fromGiven;
    std::unique_ptr<Search> search;
    std::unique_ptr<Reaching> reaching;
  };
  const auto workings = std::make_shared<Workings>();
  result.workings = workings;
  workings->beside = std::move(beside);
  workings->fromGiven = std::move(fromGiven);
  workings->search = std::make_unique<Search>(tree, names, result.searched, workings->beside);
  Search& search = *workings->search;
  const std::vector<GivenAnswer>& fromDirectories = workings->fromGiven;
  std::vector<MaybeDepends> maybe;
  // Whether the system has a name: 0 not asked, 1 no, 2 yes.
  std::vector<std::uint8_t> systemHas(nameCount, 0);
  auto systemHasName = [&](std::uint32_t id) {
    if (systemHas[id] == 0) {
      const std::string_view name = names.text(id);
      systemHas[id] = isPlain(name) && system.has(name) ? 2 : 1;
    }
    return systemHas[id] >= 2;
  };
  auto answeredBySystem = [&](std::uint32_t id) { countFromSystem(result, id); };
  std::vector<SystemCandidate> candidates;
  SystemEvidence evidence(system, search.rank(), files.size());
  for (File* file : files) {
    if (file->byBuild) {
      continue;
    }
    for (Directive& directive : file->directives) {
      if (directive.answer != nullptr || directive.settled) {
        continue;
      }
      const std::uint32_t id = directive.nameId;
      if (fromDirectories[id].found) {
        directive.answer = fromDirectories[id].file;
        if (directive.answer == nullptr) {
          ++result.outside[std::string(directive.name)];
        }
        continue;
      }
      const Choice& choice = search.answer(file->directory, id);
      directive.answer = choice.answer;
      if (systemHasName(id)) {
        if (choice.answer == nullptr) {
          answeredBySystem(id);
        } else {
          candidates.push_back({file, &directive, &choice});
          evidence.countShared(*choice.first, *file->directory);
        }
        continue;
      }
      if (choice.first != nullptr) {
        evidence.countOwn(*choice.first, *file->directory);
      }
      if (choice.answer == nullptr) {
        countNotInTree(result, id, directive.quoted);
      } else if (search.mayDiffer(id, choice)) {
        maybe.push_back({file, id, &choice, directive.quoted});
      }
    }
  }
  for (const SystemCandidate& candidate : candidates) {
    const Choice& choice = *candidate.choice;
    Directive& directive = *candidate.directive;
    const std::uint32_t id = directive.nameId;
    Resolution::SystemName& entry = result.systemNames[std::string(directive.name)];
    if (entry.includes++ == 0) {
      for (Directory* directory : search.havingOf(id).byTreeOrder) {
        entry.holders.emplace_back(directory, tree.lookup(directory, directive.name));
      }
      std::sort(entry.holders.begin(), entry.holders.end(), [&](const auto& a, const auto& b) {
        return search.rank().at(a.first) < search.rank().at(b.first);
      });
    }
    if (evidence.searchedFor(*candidate.includer, directive.name, *choice.first)) {
      ++entry.gets[choice.answer];
      if (search.mayDiffer(id, choice)) {
        maybe.push_back({candidate.includer, id, &choice, directive.quoted});
      }
    } else {
      ++entry.toSystem;
      directive.answer = nullptr;
      answeredBySystem(id);
    }
  }
  // An include depends on the source compiled where another directory than
  // the one chosen is as near its includer, or where the files of another
  // directory that has the name include the includer.
  std::unordered_set<Directory*> watched;
  for (const MaybeDepends& include : maybe) {
    const Having& having = search.havingOf(include.id);
    watched.insert(having.byTreeOrder.begin(), having.byTreeOrder.end());
    for (const auto& [directory, found] : search.programsOf(include.id)) {
      watched.insert(directory);
    }
  }
  workings->reaching = std::make_unique<Reaching>(files, watched);
  const Reaching& reaching = *workings->reaching;
  std::vector<Directory*> also;
  for (const MaybeDepends& include : maybe) {
    const Choice& choice = *include.choice;
    also.clear();
    for (Directory* tie : choice.group) {
      if (tie != choice.first) {
        also.push_back(tie);
      }
    }
    const Having& having = search.havingOf(include.id);
    const auto& programs = search.programsOf(include.id);
    reaching.forEach(*include.includer, [&](Directory* directory) {
      if (having.has(directory)) {
        if (!isWithin(*directory, *choice.above)) {
          also.push_back(directory);
        }
      } else if (const auto program = include.quoted ? programs.find(directory) : programs.end();
                 program != programs.end() && program->second != choice.answer) {
        also.push_back(directory);
      }
    });
    if (!also.empty()) {
      Resolution::Depends& entry = result.depends[std::string(names.text(include.id))];
      ++entry.includes;
      ++entry.gets[choice.answer];
      entry.also.insert(also.begin(), also.end());
    }
  }
  result.rank = search.rank();
  return result;
}

}  // namespace incdepstree
