// incdeps-tree: the include dependencies of a whole tree in one run.
//
// It walks TREE, reads the directives of every C and C++ file, gives every
// include the file a compiler searching the tree gives it (resolution.h),
// and then has the program's core read each file with every name replaced
// by the tree path of the file it gets, so that the report names every
// file by its own path. The report goes to standard output; what could not
// be known or read goes to standard error. Exit status 0 when the report is
// exact and every file was read, 1 when it was printed but is not, 2 when
// the run failed (wrong arguments, memory, standard output, the records).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "build_resolution.h"
#include "compile_database.h"
#include "include_graph.h"
#include "messages.h"
#include "output.h"
#include "platform.h"
#include "records.h"
#include "resolution.h"
#include "rewritten_files.h"
#include "source_file.h"
#include "source_tree.h"
#include "system_headers.h"
#include "tree_disk.h"
#include "tree_reading.h"

namespace {

using namespace incdepstree;

constexpr int kNotExact = 1;
constexpr int kRunFailed = 2;

constexpr std::string_view kUsage =
    "usage: incdeps-tree [-p BUILD] [-I DIR]... [-include FILE]... [--system DIR]... [--no-system] "
    "[--records DIR] [--] TREE";
constexpr std::string_view kHelp =
    "Writes the include dependencies of every C and C++ file of TREE to standard\n"
    "output, as incdeps reports them, every file named by its path in TREE and\n"
    "every include given the file a compiler searching the tree gives it: beside\n"
    "its includer for a quoted one, then in the -I DIRs, then in the system's\n"
    "directories, and in the directories found from the includes, which give a\n"
    "name the system has only where the tree shows that a build searches them.\n"
    "What it could not know goes to standard error.\n"
    "  -p BUILD       the build's compile_commands.json (BUILD, or in it): each\n"
    "                 source's includes, and its headers', searched as it says\n"
    "  -I DIR         search DIR after the includer's directory (repeatable)\n"
    "  -include FILE  include FILE first in every source, as a compiler does\n"
    "  --system DIR   the system's include directories, in place of those the\n"
    "                 host's compiler lists, c++ -E -v or cc -E -v (repeatable)\n"
    "  --no-system    search no system directory\n"
    "  --records DIR  also write DIR/includes and DIR/files, what was resolved\n"
    "  --version      print the version\n"
    "Exit status: 0 exact, 1 printed but not exact, 2 failed. See incdeps-tree(1).\n";

/// A run that cannot go on: its message, and exit status 2. The usage line
/// stands alone, as a usage line does.
struct Failure {
  std::string message;
  bool usage = false;
};

/// Writes `text` whole, where nothing is left to say a failure.
void writeAll(platform::OutputChannel& channel, std::string_view text) {
  platform::ErrorCode ignored = 0;
  ::writeAll(channel, text, ignored);
}

/// Writes message lines, each with the program's prefix, on standard error.
void say(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text.append("incdeps-tree: ").append(line).append(1, '\n');
  }
  writeAll(platform::standardError(), text);
}

struct Arguments {
  std::vector<std::string> includes;
  std::vector<std::string> system;
  std::vector<std::string> forced;
  std::string build;
  bool withBuild = false;
  bool noSystem = false;
  std::string records;
  bool withRecords = false;
  std::string tree;
};

/// The arguments; false after --help or --version, which are answered.
bool parseArguments(int argc, char** argv, Arguments& arguments) {
  std::vector<std::string> operands;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--") {
      operands.insert(operands.end(), argv + i + 1, argv + argc);
      break;
    }
    if (arg == "-h" || arg == "--help") {
      writeAll(platform::standardOutput(), std::string(kUsage) + "\n" + std::string(kHelp));
      return false;
    }
    if (arg == "--version") {
      writeAll(platform::standardOutput(), "incdeps-tree " INCDEPS_VERSION "\n");
      return false;
    }
    if (arg == "--no-system") {
      arguments.noSystem = true;
    } else if (arg == "-I" || arg == "--records" || arg == "--system" || arg == "-include" || arg == "-p") {
      if (i + 1 == argc) {
        throw Failure{std::string(kUsage), true};
      }
      if (arg == "-I") {
        arguments.includes.emplace_back(argv[++i]);
      } else if (arg == "--system") {
        arguments.system.emplace_back(argv[++i]);
      } else if (arg == "-include") {
        arguments.forced.emplace_back(argv[++i]);
      } else if (arg == "-p") {
        arguments.build = argv[++i];
        arguments.withBuild = true;
      } else {
        arguments.records = argv[++i];
        arguments.withRecords = true;
      }
    } else if (arg.starts_with("-I")) {
      arguments.includes.emplace_back(arg.substr(2));
    } else if (arg.starts_with("--system=")) {
      arguments.system.emplace_back(arg.substr(9));
    } else if (arg.starts_with("--records=")) {
      arguments.records = arg.substr(10);
      arguments.withRecords = true;
    } else if (arg.starts_with("-")) {
      throw Failure{std::string(kUsage), true};
    } else {
      operands.emplace_back(arg);
    }
  }
  if (operands.size() != 1) {
    throw Failure{std::string(kUsage), true};
  }
  arguments.tree = operands.front();
  return true;
}

/// The directory at `path` as the kernel resolves it, as an absolute path.
std::string realDirectory(treedisk::Disk& disk, const std::string& path) {
  treedisk::Status status;
  platform::ErrorCode error = 0;
  std::string real;
  if (!disk.status(path, true, status, error) || status.kind != treedisk::Kind::kDirectory ||
      !disk.realPath(path, real, error)) {
    throw Failure{shown(path) + ": not a directory"};
  }
  return real;
}

/// The -I directories: each the walked directory of the tree, or, out of
/// the tree, its real path; each once.
std::vector<GivenDirectory> givenDirectories(Tree& tree, treedisk::Disk& disk,
                                             const std::vector<std::string>& includes) {
  std::vector<GivenDirectory> given;
  for (const std::string& path : includes) {
    const std::string real = realDirectory(disk, path);
    GivenDirectory entry;
    entry.directory = tree.directoryAt(real);
    if (entry.directory == nullptr) {
      entry.outside = real;
    }
    bool known = false;
    for (const GivenDirectory& other : given) {
      known = known || (other.directory == entry.directory && other.outside == entry.outside);
    }
    if (!known) {
      given.push_back(std::move(entry));
    }
  }
  return given;
}

/// Names kept as written that are also tree paths of the report: the
/// report would take them for those files.
std::vector<std::string> nameClashes(const Resolution& result, const std::vector<File*>& files) {
  std::unordered_set<std::string_view> paths;
  for (const File* file : files) {
    paths.insert(file->path);
  }
  std::vector<std::string> clashes;
  for (const auto& [name, count] : result.outside) {
    if (paths.contains(name)) {
      clashes.push_back(name);
    }
  }
  return clashes;
}

/// A line on a terminal's standard error that tells how far the run is,
/// once it has taken more than a second; taken back at the end.
class Progress {
 public:
  explicit Progress(bool terminal) : terminal_(terminal), start_(std::chrono::steady_clock::now()) {}

  void show(std::string_view what, std::size_t done, std::size_t total) {
    if (!terminal_) {
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(100)) {
      return;
    }
    last_ = now;
    std::string line = "\rincdeps-tree: ";
    line.append(what).append(" ").append(std::to_string(done)).append(" of ").append(std::to_string(total));
    line.append(" files");
    if (line.size() < shownLength_) {
      line.append(shownLength_ - line.size(), ' ');
    }
    shownLength_ = line.size();
    writeAll(platform::standardError(), line);
  }

  /// Takes the line back; allocates nothing, so that it can also be done
  /// when memory has run out.
  void clear() {
    static constexpr std::string_view kBlanks = "                                ";
    if (shownLength_ != 0) {
      writeAll(platform::standardError(), "\r");
      for (std::size_t left = shownLength_; left > 0; left -= std::min(left, kBlanks.size())) {
        writeAll(platform::standardError(), kBlanks.substr(0, std::min(left, kBlanks.size())));
      }
      writeAll(platform::standardError(), "\r");
      shownLength_ = 0;
    }
  }

 private:
  bool terminal_;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_;
  std::size_t shownLength_ = 0;
};

/// The run's progress line; made in main, so that it outlives the run.
Progress* progress = nullptr;

void showReading(std::size_t read, std::size_t known) { progress->show("read", read, known); }

/// Has the core read every file, rewritten, and write the report.
void writeReport(RewrittenFiles& rewritten, const std::vector<File*>& files) {
  std::size_t done = 0;
  for (const File* file : files) {
    SourceFile source(graph, standardOutput, rewritten, platform::standardError());
    source.open(file->path.c_str());
    source.scan();
    source.close();
    if (++done % 1024 == 0) {
      progress->show("reported", done, files.size());
    }
  }
  progress->clear();
  graph.printReport(standardOutput);
}

/// A run, step by step: the arguments, the tree walked and its directives
/// read, each include resolved, the messages, the records, the report.
int run(int argc, char** argv) {
  Arguments arguments;
  if (!parseArguments(argc, argv, arguments)) {
    return 0;
  }
  treedisk::Disk& disk = treedisk::realDisk();
  const std::string real = realDirectory(disk, arguments.tree);
  for (const std::string& path : arguments.includes) {
    realDirectory(disk, path);
  }
  std::vector<CompileEntry> entries;
  if (arguments.withBuild) {
    std::string wrong;
    if (!readCompileDatabase(disk, arguments.build, entries, wrong)) {
      throw Failure{wrong};
    }
  }
  std::vector<std::string> systemDirectories;
  for (const std::string& path : arguments.system) {
    systemDirectories.push_back(realDirectory(disk, path));
  }
  std::optional<HostCompiler> compiler;
  if (!arguments.noSystem && arguments.system.empty()) {
    compiler.emplace();
  }

  treedisk::Status status;
  platform::ErrorCode error = 0;
  if (disk.status(real + "/" + std::string(kViewMark), false, status, error)) {
    throw Failure{shown(arguments.tree) + ": has " + std::string(kViewMark) +
                  ", where a view keeps its records: give the tree, not a view of it"};
  }
  // What the run builds lives until the process ends: freeing its many
  // small pieces one by one would cost a good part of the run, and the
  // system takes the memory back at once at the end.
  static Tree* kept = nullptr;
  kept = new Tree(disk, real);
  Tree& tree = *kept;
  tree.walk();
  const std::vector<GivenDirectory> given = givenDirectories(tree, disk, arguments.includes);
  static NamePool* keptNames = nullptr;
  keptNames = new NamePool;
  NamePool& names = *keptNames;
  const std::vector<File*> files = readFiles(tree, disk, names, showReading);
  bool askedCompiler = true;
  if (compiler) {
    systemDirectories = compiler->directories(disk, askedCompiler);
  }
  static SystemHeaders* keptSystem = nullptr;
  keptSystem = new SystemHeaders(disk, std::move(systemDirectories));
  if (!arguments.forced.empty()) {
    std::string here;
    platform::ErrorCode ignored = 0;
    if (!disk.realPath(".", here, ignored)) {
      throw Failure{"cannot tell the current directory, from which -include files are found"};
    }
    addForcedIncludes(files, forcedDirectives(tree, disk, names, arguments.forced, here));
  }
  Resolution fromBuild;
  if (arguments.withBuild) {
    const BuildSummary summary =
        resolveByBuild(tree, disk, names, files, entries, keptSystem->directories(), *keptSystem, fromBuild);
    fromBuild.build = buildLine(summary);
  }
  static Resolution* keptResult = nullptr;
  keptResult =
      new Resolution(resolveIncludes(tree, disk, names, files, given, *keptSystem, std::move(fromBuild)));
  const Resolution& result = *keptResult;
  RewrittenFiles rewritten(files);
  const Messages messages = messagesFor(tree, result, files, rewritten.rewrittenCount(), rewritten.unnamed(),
                                        nameClashes(result, files));
  progress->clear();
  if (!askedCompiler) {
    say(
        {"no compiler to ask for the system's include directories (c++ -E -v, cc -E -v): none searched; "
         "--system DIR gives them"});
  }
  say(messages.lines);
  if (arguments.withRecords) {
    const std::string failed = writeRecords(disk, arguments.records, files);
    if (!failed.empty()) {
      throw Failure{failed};
    }
  }
  writeReport(rewritten, files);
  return messages.exact ? 0 : kNotExact;
}

}  // namespace

int main(int argc, char** argv) {
  Progress line(treedisk::realDisk().standardErrorIsTerminal());
  progress = &line;
  int status = 0;
  try {
    status = run(argc, argv);
  } catch (const Failure& failure) {
    progress->clear();
    if (failure.usage) {
      writeAll(platform::standardError(), failure.message + "\n");
    } else {
      say({failure.message});
    }
    return kRunFailed;
  } catch (const std::bad_alloc&) {
    progress->clear();
    standardOutput.flush();
    say({"out of memory"});
    return kRunFailed;
  } catch (const std::length_error&) {
    progress->clear();
    standardOutput.flush();
    say({"out of memory"});
    return kRunFailed;
  }
  standardOutput.flush();
  if (standardOutput.failed()) {
    // A reader that went away (a closed pipe) wants no more output and no
    // complaint; anything else is a real failure to deliver the report.
    if (!platform::isBrokenPipe(standardOutput.error())) {
      const std::string reason =
          standardOutput.error() != 0 ? platform::errorText(standardOutput.error()) : "no progress";
      say({"error writing standard output: " + reason});
    }
    return kRunFailed;
  }
  return status;
}
