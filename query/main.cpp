// incdeps-query: answers questions about a saved incdeps report (a file or
// standard input) and, with --view, about the view it was made in: which
// files a change affects, what headers cost, why one file includes
// another, a file's direct includes, the include cycles, JSON, make's
// dependencies, a DOT picture, the headers nothing includes and the
// dependencies-first order. A run
// reads the arguments, the report and the view, then answers; nothing is
// written before the inputs have been read whole and found sound. Exit
// status 0: an answer (or a check passed), 1: none (or a check failed),
// 2: an error.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "commands.h"
#include "input.h"
#include "output.h"
#include "platform.h"
#include "report.h"
#include "view.h"

namespace {

// Turns the command line into one call of a query function and its result into the exit status.
// run() drives it: parseArguments() fills one Arguments value, checkOperands() tests it before any
// input is opened, then the report is read, then the view, which is read against that report, and
// answer() picks the function by the command's name. The parsing steps only put their complaint
// into `error` for run() to print, while readReport() prints its own. The answer's status counts
// only if standard output could be flushed without an error.
constexpr int kError = 2;

// Written by hand, so a new command or option has to be added here as well as in the parsing
// functions below.
constexpr std::string_view kUsage =
    "Usage: incdeps-query COMMAND [OPTION]... [ARGUMENT]...\n"
    "Answers questions about a saved incdeps report.\n"
    "\n"
    "  affected NAME...  the files whose section lists a NAME, and each NAME with a section\n"
    "  cycles            the groups of files that include each other\n"
    "  why FROM TO       a chain of includes from FROM to TO\n"
    "  direct NAME       NAME's direct includes, or with --includers its direct includers\n"
    "                    (without --view: the reduced includes, not those another brings too)\n"
    "  costs             per header: sources that pull it in, its size and what it brings\n"
    "  json              the report, cycles and (with --view) direct includes as JSON\n"
    "  make [SOURCE]...  make rules for the sources, as gcc -MM -MP writes them\n"
    "  dot               the include graph in Graphviz DOT\n"
    "  dead, order       the headers that no section lists; every name, dependencies first\n"
    "  list              every file with a section and how many names it lists\n"
    "\n"
    "  -r, --report FILE  the report (default: standard input); --view DIR: its view, or\n"
    "                     --records DIR: what incdeps-tree --records DIR wrote\n"
    "  --strict           a name not in the report is an error (exit 2); cycles: a stale\n"
    "                     --allow group fails the check\n"
    "  affected: --sources; affected, costs: --under DIR, --exclude DIR (both repeat)\n"
    "  cycles: --allow FILE   costs: --format table|tsv|json   list: --unread | --listed\n"
    "  make: --object-dir DIR (objects at DIR/PATH), --suffix .o, --depfiles DIR (a .d each)\n"
    "  dot: --focus NAME, --includers, --depth N (default 1; -1: all), --rankdir LR,\n"
    "       --by-directory, --max-nodes N (the rest as one node), --legend\n"
    "  -h, --help; --version\n"
    "\n"
    "Exit status: 0 an answer, or no cycle; 1 no answer, or a cycle; 2 an error.\n"
    "See man incdeps-query.\n";

// The prefix is written once a call, so a line feed inside `message` starts a line without it;
// complainLines() splits its text for that reason.
void complain(std::string_view message) {
  Output err(platform::standardError());
  err.write("incdeps-query: ");
  err.write(message);
  err.write("\n");
  err.flush();
}

/// Says each line of `notes` on standard error.
void complainLines(const std::string& notes) {
  // Empty notes print nothing, and a last line without a line feed is still said.
  std::size_t at = 0;
  while (at < notes.size()) {
    std::size_t end = notes.find('\n', at);
    if (end == std::string::npos) {
      end = notes.size();
    }
    complain(std::string_view(notes).substr(at, end - at));
    at = end + 1;
  }
}

// The settings of every command together, with the defaults that hold when an option is absent.
// Parsing doesn't check that an option belongs to the command: one that the command doesn't use is
// accepted and has no effect. An empty `view` or `allow` means that none was given.
struct Arguments {
  std::string command;
  std::string report = "-";
  std::string view;
  bool records = false;  // `view` names the records themselves, not a view
  bool sources = false;
  bool strict = false;
  query::ListKind list = query::ListKind::kSections;
  std::string allow;
  query::Format format = query::Format::kTable;
  query::DotOptions dot;
  query::PathFilter filter;
  query::MakeOptions make;
  std::vector<std::string> operands;
  bool help = false;
  bool version = false;
};

bool parseDepth(const std::string& text, std::int64_t& depth) {
  if (text == "-1") {
    depth = -1;
    return true;
  }
  // At most nine digits keeps the number below 1,000,000,000, so std::stoll below cannot throw for
  // its size, and the digits-only test rules out signs and blanks. `007` passes as 7, while `+5`
  // and `-2` are refused. On a refusal `depth` keeps its old value.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  depth = std::stoll(text);
  return true;
}

/// Sets what the option `name`, with `value` when it takes one, says;
/// false with `error` said when the value is wrong.
bool setValue(const std::string& name, const std::string& value, Arguments& args, std::string& error) {
  if (name == "-r" || name == "--report") {
    args.report = value;
  } else if (name == "--view" || name == "--records") {
    // Both options fill the same field, so a second one, of either kind, would silently replace
    // the first.
    if (!args.view.empty()) {
      error = "give one of --view and --records, once";
      return false;
    }
    args.view = value;
    args.records = name == "--records";
  } else if (name == "--allow") {
    args.allow = value;
  } else if (name == "--under") {
    args.filter.under.push_back(value);
  } else if (name == "--exclude") {
    args.filter.exclude.push_back(value);
  } else if (name == "--object-dir") {
    // An empty `objectDir` already means that no directory was given, so an empty value is stored
    // as the current directory.
    args.make.objectDir = value.empty() ? "." : value;
  } else if (name == "--suffix") {
    args.make.suffix = value;
  } else if (name == "--depfiles") {
    // An empty `depfileDir` is how make is told to write to standard output, so an empty value
    // could not be told from an absent option.
    if (value.empty()) {
      error = "--depfiles takes a directory";
      return false;
    }
    args.make.depfileDir = value;
  } else if (name == "--focus") {
    args.dot.focus = value;
    args.dot.focused = true;
  } else if (name == "--rankdir") {
    // The value goes into the DOT text unquoted, so only these four words may pass.
    if (value != "TB" && value != "LR" && value != "BT" && value != "RL") {
      error = "--rankdir takes TB, LR, BT or RL, not " + value;
      return false;
    }
    args.dot.rankdir = value;
  } else if (name == "--max-nodes") {
    std::int64_t count = 0;
    // parseDepth() also lets -1 through, which the lower bound turns away along with 0 and 1. One
    // place of the limit goes to the node for the rest: with 2, one node is kept and the others
    // become "N more".
    if (!parseDepth(value, count) || count < 2) {
      error = "--max-nodes takes a number of nodes, 2 or more, not " + value;
      return false;
    }
    args.dot.maxNodes = static_cast<std::size_t>(count);
  } else if (name == "--depth") {
    if (!parseDepth(value, args.dot.depth)) {
      error = "--depth takes a number of steps, or -1, not ";
      error += value;
      return false;
    }
  } else if (value == "table" || value == "tsv" || value == "json") {  // --format, the one left
    // This branch doesn't test the option's name. An option added to kTakeValue without a branch
    // of its own above would end up here and have its value taken as a format.
    args.format = value == "table" ? query::Format::kTable
                  : value == "tsv" ? query::Format::kTsv
                                   : query::Format::kJson;
  } else {
    error = "--format takes table, tsv or json, not ";
    error += value;
    return false;
  }
  return true;
}

/// Sets the flag `name`; false when it is none.
bool setFlag(const std::string& name, Arguments& args) {
  if (name == "-h" || name == "--help") {
    args.help = true;
  } else if (name == "--version") {
    args.version = true;
  } else if (name == "--sources") {
    args.sources = true;
  } else if (name == "--strict") {
    args.strict = true;
  } else if (name == "--unread") {
    // --unread and --listed set the same field, so the later one on the command line wins.
    args.list = query::ListKind::kUnread;
  } else if (name == "--listed") {
    args.list = query::ListKind::kListed;
  } else if (name == "--includers") {
    // Kept with the dot options, but answer() hands it to `direct` too.
    args.dot.includers = true;
  } else if (name == "--by-directory") {
    args.dot.byDirectory = true;
  } else if (name == "--legend") {
    args.dot.legend = true;
  } else {
    return false;
  }
  return true;
}

/// The arguments, or false with `error` said. Options may come anywhere
/// until `--`; the first other argument is the command.
bool parseArguments(int argc, char** argv, Arguments& args, std::string& error) {
  // The options that take the next argument as their value. Each needs a branch in setValue(); the
  // flags without a value are in setFlag().
  static const std::vector<std::string> kTakeValue = {"-r",         "--report",  "--view",       "--records",
                                                      "--allow",    "--focus",   "--depth",      "--format",
                                                      "--under",    "--exclude", "--object-dir", "--suffix",
                                                      "--depfiles", "--rankdir", "--max-nodes"};
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // From here on an argument that begins with a dash is a plain name, as in `direct -- -odd.h`.
    // A lone `-` is one anywhere.
    if (options && arg == "--") {
      options = false;
    } else if (options && std::find(kTakeValue.begin(), kTakeValue.end(), arg) != kTakeValue.end()) {
      if (i + 1 >= argc) {
        error = "option " + arg + " needs a value";
        return false;
      }
      // The next argument is taken whatever it looks like, which is what lets `--depth -1` work.
      // Values are not split off at an equals sign: `--depth=2` is an unknown option.
      if (!setValue(arg, argv[++i], args, error)) {
        return false;
      }
    } else if (options && arg.size() > 1 && arg[0] == '-') {
      if (!setFlag(arg, args)) {
        error = "unknown option " + arg;
        return false;
      }
    } else if (args.command.empty()) {
      args.command = arg;
    } else {
      args.operands.push_back(arg);
    }
  }
  return true;
}

/// Whether the command takes the operands given; `error` says why not.
bool checkOperands(const Arguments& args, std::string& error) {
  // A command must be known to this function before answer() can run it, and answer() takes any
  // name it doesn't test for as `order`.
  static const std::vector<std::string> kNone = {"cycles", "costs", "json", "dot", "dead", "order", "list"};
  const std::size_t count = args.operands.size();
  if (args.command == "affected") {
    if (count == 0) {
      error = "affected needs the names of the changed files";
    }
  } else if (args.command == "why") {
    if (count != 2) {
      error = "why takes two names: FROM TO";
    }
  } else if (args.command == "direct") {
    if (count != 1) {
      error = "direct takes one name";
    }
  } else if (args.command == "make") {
    // Any number of sources.
  } else if (std::find(kNone.begin(), kNone.end(), args.command) != kNone.end()) {
    if (count != 0) {
      error = args.command + " takes no names: " + args.operands[0];
    }
  } else {
    error = args.command.empty() ? "no command" : "unknown command " + args.command;
  }
  // The result rests on `error` alone, so the caller must pass it in empty.
  return error.empty();
}

/// The report, or false with the error said.
bool readReport(const std::string& path, query::ReportReader& reader) {
  bool sound = true;
  const std::string error = query::readBlocks(path, [&](const char* data, std::size_t size) {
    // Returning false stops the reading at the first bad block. readBlocks() then returns "" as it
    // does at a normal end, so `sound` has to carry the failure out.
    sound = reader.feed(data, size);
    return sound;
  });
  const std::string shown = path == "-" ? "standard input" : path;
  if (!error.empty()) {
    complain(error);
    return false;
  }
  // finish() is called only when every block was accepted, and it can still refuse the report as a
  // whole.
  if (!sound || !reader.finish()) {
    complain(shown + ", " + reader.error() + "; not an incdeps report");
    return false;
  }
  return true;
}

/// The current directory, for absolute names; "" when it cannot be known.
std::string currentDirectory() {
  std::error_code error;
  const std::filesystem::path path = std::filesystem::current_path(error);
  // The generic form has forward slashes, the only separator treeForm() knows. With "" an absolute
  // name stays absolute.
  return error ? std::string() : path.generic_string();
}

int answer(const Arguments& args, const query::Report& report, const query::View* view, Output& out) {
  std::string note;
  int status = 0;
  const query::Names names{args.operands, currentDirectory(), args.strict};
  if (args.command == "affected") {
    status = query::affected(report, names, args.sources, args.filter, out, note);
  } else if (args.command == "cycles") {
    std::string allowed;
    // Here `note` holds the reason why the list could not be read. Without --allow the list stays
    // empty text.
    if (!args.allow.empty() && !query::readWhole(args.allow, allowed, note)) {
      complain(note);
      return kError;
    }
    status = query::cycles(report, allowed, args.allow, args.strict, out, note);
  } else if (args.command == "why") {
    status = query::why(report, view, names, out, note);
  } else if (args.command == "direct") {
    status = query::direct(report, view, names, args.dot.includers, out, note);
  } else if (args.command == "costs") {
    status = query::costs(report, view, args.format, args.filter, out);
  } else if (args.command == "json") {
    status = query::json(report, view, out);
  } else if (args.command == "make") {
    status = query::make(report, names, args.make, out, note);
  } else if (args.command == "dot") {
    // The arguments are constant, so the current directory, which an absolute focus is matched
    // with, is filled into a copy.
    query::DotOptions options = args.dot;
    options.currentDirectory = names.currentDirectory;
    status = query::dot(report, view, options, out, note);
  } else if (args.command == "dead") {
    status = query::dead(report, out);
  } else if (args.command == "list") {
    status = query::list(report, args.list, out);
  } else {
    status = query::order(report, out);
  }
  complainLines(note);
  return status;
}

int run(int argc, char** argv) {
  Arguments args;
  std::string error;
  if (!parseArguments(argc, argv, args, error)) {
    complain(error + "\nTry 'incdeps-query --help'.");
    return kError;
  }
  // Comes before the operands are checked, so --help needs no command; a wrong option anywhere on
  // the line has already been refused by then.
  if (args.help || args.version) {
    // INCDEPS_VERSION has to be a string literal, since it is joined to its neighbours at compile
    // time.
    standardOutput.write(args.help ? kUsage : "incdeps-query " INCDEPS_VERSION "\n");
    standardOutput.flush();
    return standardOutput.failed() ? kError : 0;
  }
  if (!checkOperands(args, error)) {
    complain(error + "\nTry 'incdeps-query --help'.");
    return kError;
  }
  query::ReportReader reader;
  if (!readReport(args.report, reader)) {
    return kError;
  }
  query::Report& report = reader.report();
  query::View view;
  if (!args.view.empty()) {
    error = args.records ? query::readRecordsIn(args.view, report, view)
                         : query::readView(args.view, report, view);
    if (!error.empty()) {
      complain(error + (args.records ? "; not incdeps-tree's records" : "; not a view's list"));
      return kError;
    }
  }
  // The null pointer tells the commands that there is no view. An empty view would mean something
  // else: dot would draw no includes instead of the reduced ones.
  const int status = answer(args, report, args.view.empty() ? nullptr : &view, standardOutput);
  standardOutput.flush();
  // Tested after the flush, because buffered text may fail only then. A failure replaces the
  // command's own status, so a cut-off answer never ends with 0.
  if (standardOutput.failed()) {
    // A reader that stops early, such as `head`, closes the pipe; that gets no message, but the
    // status is still 2.
    if (!platform::isBrokenPipe(standardOutput.error())) {
      complain("error writing standard output: " + platform::errorText(standardOutput.error()));
    }
    return kError;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // std::length_error, thrown when a string or vector is asked to grow past its greatest size,
    // is no kind of std::bad_alloc and needs its own clause. Other exceptions are not caught here.
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // What was already answered goes out before the message.
    standardOutput.flush();
    complain("out of memory");
  } catch (const std::length_error&) {
    standardOutput.flush();
    complain("out of memory");
  }
  return kError;
}
