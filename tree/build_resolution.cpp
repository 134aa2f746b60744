// Resolving includes as a build does; see build_resolution.h.
#include "build_resolution.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "tree_reading.h"

namespace incdepstree {
namespace {

/// A directory searched: one of the tree's, or one out of it by its real
/// path; `system` for those a compiler counts as the system's.
struct Place {
  Directory* directory = nullptr;
  std::string outside;
  bool system = false;
};

struct Configuration {
  std::vector<Place> quote;  // -iquote
  std::vector<Place> rest;   // -I, -isystem, the system's, -idirafter
  std::vector<std::string> forced;
  std::string workingDirectory;
};

/// What a search found: a file of the tree, or a file out of it.
struct Found {
  File* file = nullptr;
  bool outside = false;
  bool system = false;
};

class Builder {
 public:
  Builder(Tree& tree, treedisk::Disk& disk, SystemHeaders& outside)
      : tree_(tree), disk_(disk), outside_(outside) {}

  /// The directory at `path` as a place to search; none where there is no
  /// directory, which a compiler passes over.
  std::optional<Place> placeAt(const std::string& path, bool system) {
    auto [at, added] = places_.try_emplace(path);
    if (added) {
      treedisk::Status status;
      platform::ErrorCode error = 0;
      std::string real;
      if (disk_.status(path, true, status, error) && status.kind == treedisk::Kind::kDirectory &&
          disk_.realPath(path, real, error)) {
        Place place;
        place.directory = tree_.directoryAt(real);
        if (place.directory == nullptr) {
          place.outside = real;
        }
        at->second = place;
      }
    }
    if (!at->second) {
      return std::nullopt;
    }
    Place place = *at->second;
    place.system = system;
    return place;
  }

  /// The file of the tree at `path`, if it is one.
  File* treeFileAt(const std::string& path) {
    std::string real;
    platform::ErrorCode error = 0;
    if (!disk_.realPath(path, real, error)) {
      return nullptr;
    }
    // Cut where the platform's separators are (on POSIX a backslash is a
    // name's own byte): the name starts past one, or right after a root.
    const std::string above = treedisk::directoryOf(real);
    const std::size_t base = above.size() + (treedisk::directoryOf(above) == above ? 0 : 1);
    Directory* directory = base < real.size() ? tree_.directoryAt(above) : nullptr;
    return directory != nullptr ? tree_.lookup(directory, std::string_view(real).substr(base)) : nullptr;
  }

  /// The first of `places` that has `name`.
  Found search(const std::vector<Place>& places, std::string_view name) {
    for (const Place& place : places) {
      if (place.directory != nullptr) {
        if (File* file = tree_.lookup(place.directory, name)) {
          return {file, false, place.system};
        }
      } else if (outside_.holdsIn(place.outside, name)) {
        return {nullptr, true, place.system};
      }
    }
    return {};
  }

 private:
  Tree& tree_;
  treedisk::Disk& disk_;
  SystemHeaders& outside_;
  std::unordered_map<std::string, std::optional<Place>, NameHash, std::equal_to<>> places_;
};

/// The configuration of an entry, and the text that tells it from others.
Configuration configurationOf(Builder& builder, const CompileEntry& entry,
                              const std::vector<std::string>& hostSystem, std::string& key) {
  Configuration configuration;
  std::vector<Place> angled;
  std::vector<Place> system;
  std::vector<Place> after;
  bool standard = true;
  std::string sysroot;
  for (const BuildOption& option : entry.options) {
    using Kind = BuildOption::Kind;
    auto add = [&](std::vector<Place>& to, bool isSystem) {
      if (std::optional<Place> place = builder.placeAt(option.path, isSystem)) {
        to.push_back(std::move(*place));
      }
    };
    switch (option.kind) {
      case Kind::kQuote:
        add(configuration.quote, false);
        break;
      case Kind::kAngled:
        add(angled, false);
        break;
      case Kind::kSystem:
        add(system, true);
        break;
      case Kind::kAfter:
        add(after, true);
        break;
      case Kind::kInclude:
        // As written, relative to the entry's directory, where it is looked
        // for first; then, as a name, in the quoted includes' directories.
        if (option.path.size() > entry.directory.size() + 1 && option.path.starts_with(entry.directory) &&
            option.path[entry.directory.size()] == '/') {
          configuration.forced.push_back(option.path.substr(entry.directory.size() + 1));
        } else {
          configuration.forced.push_back(option.path);
        }
        break;
      case Kind::kNoStdInc:
        standard = false;
        break;
      case Kind::kSysroot:
        sysroot = option.path;
        break;
    }
  }
  if (standard) {
    for (const std::string& directory : hostSystem) {
      // Below a sysroot, the system's directories are the sysroot's; the
      // compiler's own stay where they are.
      std::optional<Place> place;
      if (!sysroot.empty()) {
        place = builder.placeAt(sysroot + directory, true);
      }
      if (!place && (sysroot.empty() || directory.find("/lib/gcc/") != std::string::npos ||
                     directory.find("/lib/clang/") != std::string::npos)) {
        place = builder.placeAt(directory, true);
      }
      if (place) {
        system.push_back(std::move(*place));
      }
    }
  }
  configuration.rest = std::move(angled);
  configuration.rest.insert(configuration.rest.end(), system.begin(), system.end());
  configuration.rest.insert(configuration.rest.end(), after.begin(), after.end());
  auto keyOf = [&key](const std::vector<Place>& places, char mark) {
    for (const Place& place : places) {
      key.append(1, mark).append(place.directory != nullptr ? place.directory->path : place.outside);
      key.append(1, place.directory != nullptr ? '\1' : '\2').append(1, place.system ? 's' : 'u');
      key.append(1, '\0');
    }
  };
  key.clear();
  keyOf(configuration.quote, 'q');
  keyOf(configuration.rest, 'r');
  if (!configuration.forced.empty()) {
    configuration.workingDirectory = entry.directory;
    key.append("w").append(entry.directory).append(1, '\0');
    for (const std::string& forced : configuration.forced) {
      key.append("f").append(forced).append(1, '\0');
    }
  }
  return configuration;
}

}  // namespace

BuildSummary resolveByBuild(Tree& tree, treedisk::Disk& disk, NamePool& names,
                            const std::vector<File*>& files, const std::vector<CompileEntry>& entries,
                            const std::vector<std::string>& hostSystem, SystemHeaders& outside,
                            Resolution& result) {
  BuildSummary summary;
  summary.entries = entries.size();
  Builder builder(tree, disk, outside);
  std::vector<Configuration> configurations;
  std::unordered_map<std::string, std::size_t, NameHash, std::equal_to<>> known;
  // The sources of each configuration, and the configurations of each source.
  std::vector<std::vector<File*>> sourcesOf;
  std::unordered_map<File*, std::vector<std::size_t>> configurationsOf;
  std::vector<File*> sourceOrder;
  std::string key;
  for (const CompileEntry& entry : entries) {
    File* source = builder.treeFileAt(entry.file);
    if (source == nullptr || !source->read) {
      ++summary.notInTree;
      continue;
    }
    Configuration configuration = configurationOf(builder, entry, hostSystem, key);
    auto [at, added] = known.try_emplace(key, configurations.size());
    if (added) {
      configurations.push_back(std::move(configuration));
      sourcesOf.emplace_back();
    }
    std::vector<std::size_t>& ofSource = configurationsOf[source];
    if (ofSource.empty()) {
      sourceOrder.push_back(source);
    }
    if (std::find(ofSource.begin(), ofSource.end(), at->second) == ofSource.end()) {
      ofSource.push_back(at->second);
      sourcesOf[at->second].push_back(source);
    }
  }
  summary.sources = sourceOrder.size();
  summary.configurations = configurations.size();
  // A source's forced includes are its first configuration's.
  for (File* source : sourceOrder) {
    const Configuration& first = configurations[configurationsOf[source].front()];
    if (!first.forced.empty()) {
      const std::vector<Directive> forced =
          forcedDirectives(tree, disk, names, first.forced, first.workingDirectory);
      source->directives.insert(source->directives.begin(), forced.begin(), forced.end());
    }
  }
  // What a configuration's directories give a name, but beside its includer.
  std::unordered_map<std::uint64_t, Found> searched;
  std::vector<std::uint32_t> visitedBy(files.size(), 0);  // the configuration's number + 1
  std::unordered_set<const Directive*> counted;           // said to depend on the source
  std::vector<File*> pending;
  for (std::size_t number = 0; number < configurations.size(); ++number) {
    const Configuration& configuration = configurations[number];
    const auto mark = static_cast<std::uint32_t>(number + 1);
    pending = sourcesOf[number];
    for (File* source : pending) {
      visitedBy[source->number] = mark;
    }
    while (!pending.empty()) {
      File* file = pending.back();
      pending.pop_back();
      const bool first = !file->byBuild;
      if (first) {
        file->byBuild = true;
        ++summary.reached;
      }
      for (Directive& directive : file->directives) {
        Found found;
        if (directive.forced && directive.settled) {
          found = {directive.answer, directive.answer == nullptr, false};
        } else {
          File* beside =
              directive.quoted && !directive.forced ? tree.lookup(file->directory, directive.name) : nullptr;
          if (beside != nullptr) {
            found.file = beside;
          } else {
            const std::uint64_t searchKey = (std::uint64_t{directive.nameId} << 32) |
                                            (std::uint64_t{number} << 1) | (directive.quoted ? 1U : 0U);
            auto [at, added] = searched.try_emplace(searchKey);
            if (added) {
              // A quoted name in the -iquote directories first.
              if (directive.quoted) {
                at->second = builder.search(configuration.quote, directive.name);
              }
              if (at->second.file == nullptr && !at->second.outside) {
                at->second = builder.search(configuration.rest, directive.name);
              }
            }
            found = at->second;
          }
        }
        if (first) {
          directive.answer = found.file;
          // A forced file out of the tree is no answer of a search, and is
          // not counted as one, as without a database.
          if (found.file == nullptr && !(directive.forced && directive.settled)) {
            if (found.outside && found.system) {
              countFromSystem(result, directive.nameId);
            } else if (found.outside) {
              ++result.outside[std::string(directive.name)];
            } else {
              countNotInTree(result, directive.nameId, directive.quoted);
            }
          }
        } else if (found.file != directive.answer && counted.insert(&directive).second) {
          Resolution::Depends& entry = result.depends[std::string(directive.name)];
          ++entry.includes;
          ++entry.gets[directive.answer];
          if (found.file != nullptr) {
            entry.also.insert(found.file->directory);
          } else {
            entry.alsoAsWritten = true;
          }
        }
        File* next = found.file;
        if (next != nullptr && next->read && visitedBy[next->number] != mark) {
          visitedBy[next->number] = mark;
          pending.push_back(next);
        }
      }
    }
  }
  return summary;
}

}  // namespace incdepstree
