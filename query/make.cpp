// The make subcommand: rules as gcc -MM -MP writes them, on standard output
// or, as gcc -MMD -MP does beside each object, in one dependency file for
// each source. See commands.h.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "analysis.h"
#include "commands.h"
#include "formats.h"
#include "given_names.h"

namespace query {

namespace {

constexpr std::size_t kMakeColumns = 72;  // where gcc wraps a dependency line

/// Where a rule goes: standard output as it is written, or a string for a
/// dependency file of its own.
class RuleSink {
 public:
  explicit RuleSink(Output& out) : out_(&out) {}
  explicit RuleSink(std::string& text) : text_(&text) {}
  void put(std::string_view bytes) {
    if (out_ != nullptr) {
      out_->write(bytes);
    } else {
      text_->append(bytes);
    }
  }

 private:
  Output* out_ = nullptr;
  std::string* text_ = nullptr;
};

/// Puts ` name` in a rule whose line has `column` characters, first
/// wrapping with ` \` where the name would pass kMakeColumns, as gcc does.
void putPrerequisite(RuleSink& sink, std::size_t& column, const std::string& name) {
  if (column + name.size() > kMakeColumns) {
    sink.put(" \\\n ");
    column = 0;
  } else {
    sink.put(" ");
  }
  sink.put(name);
  column += 1 + name.size();
}

/// `path` with the suffix of its last part replaced by `suffix`.
std::string withSuffix(std::string_view path, std::string_view suffix) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  const bool hasSuffix = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  return std::string(hasSuffix ? path.substr(0, dot) : path) + std::string(suffix);
}

/// Whether `form`, a tree form, can be placed under a directory: it is
/// relative and has no `..` part.
bool placeable(std::string_view form) {
  if (form.empty() || form.front() == '/') {
    return false;
  }
  const std::string wrapped = "/" + std::string(form) + "/";
  return wrapped.find("/../") == std::string::npos;
}

/// The object of `source`: gcc's last part with the suffix replaced, or
/// with an object directory the source's tree path under it.
std::string objectPath(std::string_view source, const MakeOptions& options) {
  if (options.objectDir.empty()) {
    const std::size_t slash = source.rfind('/');
    return withSuffix(slash == std::string_view::npos ? source : source.substr(slash + 1), options.suffix);
  }
  const std::string dir = treeForm(options.objectDir, "");
  return (dir.empty() ? "" : dir + (dir == "/" ? "" : "/")) +
         withSuffix(treeForm(source, ""), options.suffix);
}

/// The chosen sources in the report's order: the given ones, or all;
/// false when a given name is no source of the report (each said).
bool chooseSources(const Report& report, const Names& sources, std::vector<NameId>& chosen,
                   std::string& note) {
  std::vector<bool> wanted(report.names.size(), sources.given.empty());
  const NameFinder finder(report, sources.currentDirectory);
  bool all = true;
  for (const std::string& name : sources.given) {
    bool any = false;
    for (const NameId id : finder.find(name)) {
      any = any || (report.hasSection(id) && isSourceName(report.names.name(id)));
      wanted[id] = true;
    }
    if (!any) {
      addNote(note, name + (finder.findOne(name) == kNoName ? " is not in the report"
                                                            : " is no source with a section in the report"));
      all = false;
    }
  }
  for (SectionId s = 0; s < report.sections(); ++s) {
    const NameId file = report.sectionFile[s];
    if (wanted[file] && isSourceName(report.names.name(file))) {
      chosen.push_back(file);
    }
  }
  return all;
}

/// Writes `text` to the file `path`, making its directory; "" or what went
/// wrong.
std::string writeFileText(const std::filesystem::path& path, const std::string& text) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) {
    return "cannot make the directory " + path.parent_path().string() + ": " + error.message();
  }
  errno = 0;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.string().c_str(), "wb"),
                                                             std::fclose);
  if (file == nullptr) {
    return "cannot write " + path.string() + ": " + std::strerror(errno);
  }
  if (std::fwrite(text.data(), 1, text.size(), file.get()) != text.size() || std::fflush(file.get()) != 0) {
    return "error writing " + path.string() + ": " + std::strerror(errno);
  }
  return "";
}

}  // namespace

int make(const Report& report, const Names& sources, const MakeOptions& options, Output& out,
         std::string& note) {
  std::vector<NameId> chosen;
  if (!chooseSources(report, sources, chosen, note) && sources.strict) {
    return 2;
  }
  const bool placed = !options.objectDir.empty() || !options.depfileDir.empty();
  bool unplaced = false;
  for (const NameId source : chosen) {
    if (placed && !placeable(treeForm(report.names.name(source), ""))) {
      addNote(note, "no place under a directory for the object of " + std::string(report.names.name(source)) +
                        ": an absolute name, or one with a .. part");
      unplaced = true;
    }
  }
  if (unplaced) {
    return 2;
  }
  // Each name's spelling is worked out once: a large report lists a name
  // thousands of times.
  std::vector<std::string> spelled(report.names.size());
  std::vector<bool> done(report.names.size(), false);
  auto spelling = [&](NameId id) -> const std::string& {
    if (!done[id]) {
      appendMakeName(spelled[id], report.names.name(id));
      done[id] = true;
    }
    return spelled[id];
  };
  std::string text;  // a dependency file's
  std::vector<NameId> phony;
  for (const NameId source : chosen) {
    text.clear();
    RuleSink sink = options.depfileDir.empty() ? RuleSink(out) : RuleSink(text);
    std::string target;
    appendMakeName(target, objectPath(report.names.name(source), options));
    target += ':';
    sink.put(target);
    std::size_t column = target.size();
    putPrerequisite(sink, column, spelling(source));
    phony.clear();
    for (const NameId id : report.listedBy(source)) {
      if (id != source && report.hasSection(id)) {
        putPrerequisite(sink, column, spelling(id));
        phony.push_back(id);
      }
    }
    sink.put("\n");
    for (const NameId id : phony) {
      sink.put(spelling(id));
      sink.put(":\n");
    }
    if (options.depfileDir.empty()) {
      continue;
    }
    const std::string error = writeFileText(
        std::filesystem::path(options.depfileDir) / withSuffix(treeForm(report.names.name(source), ""), ".d"),
        text);
    if (!error.empty()) {
      addNote(note, error);
      return 2;
    }
  }
  return chosen.empty() ? 1 : 0;
}

}  // namespace query
