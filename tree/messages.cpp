// What incdeps-tree says about a tree; see messages.h.
#include "messages.h"

#include <algorithm>
#include <cstdio>

namespace incdepstree {
namespace {

// The tree's root has an empty path, which would print as nothing, so it is written as "."; a path
// below it goes through shown, as any name does.
std::string shownDirectory(const Directory& directory) {
  return directory.path.empty() ? std::string(".") : shown(directory.path);
}

/// Names one after another on a line, a blank inside one escaped.
std::string listing(const std::vector<std::string>& names) {
  std::string line;
  for (const std::string& name : names) {
    if (!line.empty()) {
      line += ' ';
    }
    for (const char c : name) {
      if (c == ' ') {
        line += '\\';
      }
      line += c;
    }
  }
  return line;
}

// Adds a plain "s" for every count but 1, zero included ("0 names"), so `what` must end in a word
// whose plural is made that way. Words such as "entry" need both forms spelled out, as buildLine
// does.
std::string plural(std::size_t count, std::string_view what) {
  std::string text = std::to_string(count);
  text.append(1, ' ').append(what);
  if (count != 1) {
    text += 's';
  }
  return text;
}

}  // namespace

// Makes the one line that main stores in Resolution::build and messagesFor later prints unchanged.
// The clause on sources not in the tree is left out when there are none.
std::string buildLine(const BuildSummary& summary) {
  auto counted = [](std::size_t count, std::string_view one, std::string_view more) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : more);
  };
  std::string line = "compile database: " + counted(summary.entries, "entry", "entries");
  line.append(", ").append(counted(summary.sources, "source", "sources")).append(" of the tree with ");
  line.append(counted(summary.configurations, "list", "lists")).append(" of directories; ");
  line.append(counted(summary.reached, "file", "files")).append(" resolved as the build does");
  if (summary.notInTree != 0) {
    line.append("; ").append(counted(summary.notInTree, "entry's source", "entries' sources"));
    line.append(" not in the tree");
  }
  return line;
}

// Keeps a name on one line and its control bytes off the terminal, whatever bytes a file name
// holds. Since a real backslash is doubled, the escapes can't be mistaken for text of the name.
// Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable.
std::string shown(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test below 0x20 as
    // control bytes; the cast prevents that.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte == 0x7F) {
      // Room for the backslash, the x, two hex digits and the closing null: byte 0x1B becomes
      // \x1b.
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

// Builds the lines in a fixed order, which main prints before the report. `exact` is only ever
// cleared here, by four things: names whose file depends on the source compiled, clashes,
// unreadable paths and names that can't be written. main turns a cleared one into exit status 1;
// the other lines only inform.
Messages messagesFor(Tree& tree, const Resolution& result, const std::vector<File*>& files,
                     std::size_t rewritten, const std::vector<Unnamed>& unnamed,
                     const std::vector<std::string>& clashes) {
  Messages said;
  std::vector<std::string>& lines = said.lines;
  if (!result.given.empty()) {
    std::vector<std::string> names;
    for (const GivenDirectory& directory : result.given) {
      names.push_back(directory.directory != nullptr ? shownDirectory(*directory.directory)
                                                     : shown(directory.outside));
    }
    lines.push_back("given: " + listing(names));
  }
  if (!result.system.empty()) {
    std::vector<std::string> names;
    for (const std::string& directory : result.system) {
      names.push_back(shown(directory));
    }
    lines.push_back("system: " + listing(names));
  }
  if (!result.build.empty()) {
    lines.push_back(result.build);
  }
  if (!result.searched.empty()) {
    // The first 30, in their order, to keep the line readable.
    std::vector<std::string> names;
    for (std::size_t at = 0; at < result.searched.size() && at < 30; ++at) {
      names.push_back(shownDirectory(*result.searched[at]));
    }
    std::string named = listing(names);
    // The count in parentheses is the full one, so 32 directories give "searched (32): ", 30 names
    // and "and 2 more".
    if (result.searched.size() > 30) {
      named += " and " + std::to_string(result.searched.size() - 30) + " more";
    }
    lines.push_back("searched (" + std::to_string(result.searched.size()) + "): " + named);
  }
  if (!result.depends.empty()) {
    said.exact = false;
    std::size_t counts = 0;
    // Pointers to the map's entries, so that sorting moves no names or counts; they hold because
    // `result` isn't changed here.
    std::vector<const std::pair<const std::string, Resolution::Depends>*> names;
    for (const auto& entry : result.depends) {
      counts += entry.second.includes;
      names.push_back(&entry);
    }
    lines.push_back(plural(result.depends.size(), "name") + " (" + plural(counts, "include") +
                    ") get a file that depends on the source compiled:");
    // The most included names come first; a stable sort leaves equal counts in the order the
    // container gave them.
    std::stable_sort(names.begin(), names.end(),
                     [](const auto* a, const auto* b) { return a->second.includes > b->second.includes; });
    for (const auto* entry : names) {
      const Resolution::Depends& depends = entry->second;
      std::vector<std::pair<File*, std::size_t>> gets(depends.gets.begin(), depends.gets.end());
      std::sort(gets.begin(), gets.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) {
          return a.second > b.second;
        }
        // On equal counts a null file, meaning none of the tree's, goes last. The null tests must
        // come before the paths are read, and two nulls compare false, as std::sort requires.
        return a.first != nullptr && (b.first == nullptr || a.first->path < b.first->path);
      });
      std::string got;
      std::vector<Directory*> places;
      for (const auto& [file, count] : gets) {
        if (!got.empty()) {
          got += ", ";
        }
        // A file of none, under the first build that reaches it.
        got += (file != nullptr ? shown(file->path) : std::string("none of the tree's")) + " (" +
               std::to_string(count) + ")";
        if (file != nullptr) {
          places.push_back(file->directory);
        }
      }
      // A directory whose file is already listed among those the name gets isn't named again as a
      // rival.
      std::vector<Directory*> others;
      for (Directory* directory : depends.also) {
        if (std::find(places.begin(), places.end(), directory) == places.end()) {
          others.push_back(directory);
        }
      }
      // A directory without a rank takes the map's size as its rank, so unranked ones tie with
      // each other and fall back to path order.
      const std::size_t unranked = result.rank.size();
      auto rankOf = [&](Directory* directory) {
        const auto found = result.rank.find(directory);
        return found == result.rank.end() ? unranked : found->second;
      };
      std::sort(others.begin(), others.end(), [&](Directory* a, Directory* b) {
        const std::size_t ra = rankOf(a);
        const std::size_t rb = rankOf(b);
        return ra != rb ? ra < rb : a->path < b->path;
      });
      std::vector<std::string> shownOthers;
      for (std::size_t at = 0; at < others.size() && at < 3; ++at) {
        shownOthers.push_back(shownDirectory(*others[at]));
      }
      std::string also = listing(shownOthers);
      if (others.size() > 3) {
        also += " and " + std::to_string(others.size() - 3) + " more";
      }
      // The second part joins on to the first when there is one: "; also in a b, or kept as
      // written", but "; also kept as written" alone.
      std::string rivals = also.empty() ? "" : "; also in " + also;
      if (depends.alsoAsWritten) {
        rivals += rivals.empty() ? "; also kept as written" : ", or kept as written";
      }
      std::string line = "  " + shown(entry->first) + ": " + plural(depends.includes, "include");
      line.append(depends.includes == 1 ? " gets " : " get ").append(got).append(rivals);
      lines.push_back(std::move(line));
    }
  }
  if (!result.systemNames.empty()) {
    std::size_t counts = 0;
    std::vector<const std::pair<const std::string, Resolution::SystemName>*> names;
    for (const auto& entry : result.systemNames) {
      counts += entry.second.includes;
      names.push_back(&entry);
    }
    lines.push_back(plural(names.size(), "system header name") + " (" + plural(counts, "include") +
                    ") also in the tree's searched directories; -I DIR gives every include DIR's own:");
    std::stable_sort(names.begin(), names.end(),
                     [](const auto* a, const auto* b) { return a->second.includes > b->second.includes; });
    for (const auto* entry : names) {
      const Resolution::SystemName& name = entry->second;
      std::vector<std::pair<File*, std::size_t>> gets(name.gets.begin(), name.gets.end());
      std::sort(gets.begin(), gets.end(), [](const auto& a, const auto& b) {
        // Unlike the sort for `depends`, this one reads the paths with no null test, so every key
        // of `gets` must be a real file; includes that go to the system are counted apart, in
        // toSystem.
        return a.second != b.second ? a.second > b.second : a.first->path < b.first->path;
      });
      std::string got;
      if (name.toSystem != 0) {
        got = "the system's (" + std::to_string(name.toSystem) + ")";
      }
      for (const auto& [file, count] : gets) {
        got += (got.empty() ? "" : ", ") + shown(file->path) + " (" + std::to_string(count) + ")";
      }
      std::string also;
      std::size_t others = 0;
      for (const auto& [directory, holder] : name.holders) {
        // The order of the tests matters: a holder the name already gets is skipped before
        // `others` is raised. With five other holders, three are printed and `others` ends at 5,
        // giving "and 2 more".
        if (name.gets.contains(holder) || ++others > 3) {
          continue;
        }
        also += (also.empty() ? "" : ", ") + shown(holder->path) + " (-I " + shownDirectory(*directory) + ")";
      }
      if (others > 3) {
        also += " and " + std::to_string(others - 3) + " more";
      }
      lines.push_back("  " + shown(entry->first) + ": " + plural(name.includes, "include") +
                      (name.includes == 1 ? " gets " : " get ") + got +
                      (also.empty() ? "" : "; also " + also));
    }
  }
  const std::size_t angled = result.notInTreeAngled;
  const std::size_t quoted = result.notInTreeQuoted;
  // The one line written on every run, even when all its counts are zero.
  lines.push_back(plural(files.size(), "file") + ", " + std::to_string(rewritten) +
                  " with names rewritten; " + plural(angled + quoted, "name") + " not in the tree (" +
                  std::to_string(angled) + " <...>, " + std::to_string(quoted) + " \"...\")");
  std::size_t spaced = 0;
  std::size_t forced = 0;
  std::size_t forcedInto = 0;
  for (const File* file : files) {
    // Counted per file first, so that a source with two forced directives adds 2 to `forced` but 1
    // to `forcedInto`.
    std::size_t forcedHere = 0;
    for (const Directive& directive : file->directives) {
      spaced += directive.spaced ? 1 : 0;
      forcedHere += directive.forced ? 1 : 0;
    }
    forced += forcedHere;
    forcedInto += forcedHere != 0 ? 1 : 0;
  }
  if (forced != 0) {
    lines.push_back(plural(forced, "forced include") + " (-include) in " + plural(forcedInto, "source"));
  }
  if (spaced != 0) {
    lines.push_back(plural(spaced, "\"# include\" line") + " read as includes");
  }
  if (result.fromSystem != 0) {
    lines.push_back(plural(result.fromSystem, "name") + " from the system's directories, kept as written");
  }
  if (!result.outside.empty()) {
    lines.push_back(plural(result.outside.size(), "name") +
                    " from directories given out of the tree, kept as written");
  }
  for (const std::string& name : clashes) {
    said.exact = false;
    lines.push_back(shown(name) + ": a name kept as written that is also a file of the tree's");
  }
  for (const std::string& path : tree.views()) {
    lines.push_back((path.empty() ? std::string(".") : shown(path)) + ": a view, not walked into");
  }
  std::vector<std::pair<std::string, std::string>> unreadable = tree.unreadable();
  // Sorted by path, then reason, so the lines don't depend on the order in which the failures were
  // recorded.
  std::sort(unreadable.begin(), unreadable.end());
  for (const auto& [path, reason] : unreadable) {
    said.exact = false;
    lines.push_back((path.empty() ? std::string(".") : shown(path)) + ": cannot be read: " + reason);
  }
  for (const Unnamed& name : unnamed) {
    said.exact = false;
    lines.push_back(shown(name.includer) + ": cannot name " + shown(name.path) + " (" + name.why +
                    "); its directive kept as written");
  }
  return said;
}

}  // namespace incdepstree
