// incdeps-query: answers questions about a saved incdeps report (a file or
// standard input) and, with --view, about the view it was made in: which
// files a change affects, what headers cost, why one file includes
// another, the include cycles, JSON, make's dependencies, a DOT picture,
// the headers nothing includes and the dependencies-first order. A run
// reads the arguments, the report and the view, then answers; nothing is
// written before the inputs have been read whole and found sound. Exit
// status 0: an answer (or a check passed), 1: none (or a check failed),
// 2: an error.
#include <algorithm>
#include <cstdlib>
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

constexpr int kError = 2;

constexpr std::string_view kUsage =
    "Usage: incdeps-query COMMAND [OPTION]... [ARGUMENT]...\n"
    "Answers questions about a saved incdeps report.\n"
    "\n"
    "Commands:\n"
    "  affected NAME...     the files whose section lists a NAME, and each NAME with a section\n"
    "  cycles               the groups of files that include each other\n"
    "  why FROM TO          a chain of includes from FROM to TO\n"
    "  costs                per header: sources that pull it in, its size and what it brings\n"
    "  json                 the report, cycles and (with --view) direct includes as JSON\n"
    "  make                 make dependency rules for every source, as gcc -MM -MP writes them\n"
    "  dot                  the include graph's transitive reduction in Graphviz DOT\n"
    "  dead                 the headers that no section lists\n"
    "  order                every name, dependencies first\n"
    "  list                 every file with a section and how many names it lists\n"
    "\n"
    "Options:\n"
    "  -r, --report FILE    the report to read (default: standard input)\n"
    "      --view DIR       the view the report was made in, for direct includes and sizes\n"
    "      --records DIR    the same from the records of incdeps-tree --records DIR\n"
    "      --sources        affected: only sources (.c, .cc, .cpp, ...)\n"
    "      --unread         list: the names listed that have no section\n"
    "      --listed         list: every name listed and how many sections list it\n"
    "      --allow FILE     cycles: the groups allowed, as cycles writes them\n"
    "      --format FORMAT  costs: table (default), tsv or json\n"
    "      --focus NAME     dot: only NAME and what it includes\n"
    "      --includers      dot: ... or what includes it\n"
    "      --depth N        dot: within N steps of the focus (default 1; -1: no limit)\n"
    "  -h, --help           this help\n"
    "\n"
    "Exit status: 0 an answer, or no cycle; 1 no answer, or a cycle; 2 an error.\n"
    "See man incdeps-query.\n";

void complain(std::string_view message) {
  Output err(platform::standardError());
  err.write("incdeps-query: ");
  err.write(message);
  err.write("\n");
  err.flush();
}

struct Arguments {
  std::string command;
  std::string report = "-";
  std::string view;
  bool records = false;  // `view` names the records themselves, not a view
  bool sources = false;
  query::ListKind list = query::ListKind::kSections;
  std::string allow;
  query::Format format = query::Format::kTable;
  query::DotOptions dot;
  std::vector<std::string> operands;
  bool help = false;
};

bool parseDepth(const std::string& text, std::int64_t& depth) {
  if (text == "-1") {
    depth = -1;
    return true;
  }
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
    if (!args.view.empty()) {
      error = "give one of --view and --records, once";
      return false;
    }
    args.view = value;
    args.records = name == "--records";
  } else if (name == "--allow") {
    args.allow = value;
  } else if (name == "--focus") {
    args.dot.focus = value;
  } else if (name == "--depth") {
    if (!parseDepth(value, args.dot.depth)) {
      error = "--depth takes a number of steps, or -1, not ";
      error += value;
      return false;
    }
  } else if (value == "table" || value == "tsv" || value == "json") {  // --format, the one left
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
  } else if (name == "--sources") {
    args.sources = true;
  } else if (name == "--unread") {
    args.list = query::ListKind::kUnread;
  } else if (name == "--listed") {
    args.list = query::ListKind::kListed;
  } else if (name == "--includers") {
    args.dot.includers = true;
  } else {
    return false;
  }
  return true;
}

/// The arguments, or false with `error` said. Options may come anywhere
/// until `--`; the first other argument is the command.
bool parseArguments(int argc, char** argv, Arguments& args, std::string& error) {
  static const std::vector<std::string> kTakeValue = {"-r",      "--report", "--view",  "--records",
                                                      "--allow", "--focus",  "--depth", "--format"};
  bool options = true;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (options && arg == "--") {
      options = false;
    } else if (options && std::find(kTakeValue.begin(), kTakeValue.end(), arg) != kTakeValue.end()) {
      if (i + 1 >= argc) {
        error = "option " + arg + " needs a value";
        return false;
      }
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
  static const std::vector<std::string> kNone = {"cycles", "costs", "json",  "make",
                                                 "dot",    "dead",  "order", "list"};
  const std::size_t count = args.operands.size();
  if (args.command == "affected") {
    if (count == 0) {
      error = "affected needs the names of the changed files";
    }
  } else if (args.command == "why") {
    if (count != 2) {
      error = "why takes two names: FROM TO";
    }
  } else if (std::find(kNone.begin(), kNone.end(), args.command) != kNone.end()) {
    if (count != 0) {
      error = args.command + " takes no names: " + args.operands[0];
    }
  } else {
    error = args.command.empty() ? "no command" : "unknown command " + args.command;
  }
  return error.empty();
}

/// The report, or false with the error said.
bool readReport(const std::string& path, query::ReportReader& reader) {
  bool sound = true;
  const std::string error = query::readBlocks(path, [&](const char* data, std::size_t size) {
    sound = reader.feed(data, size);
    return sound;
  });
  const std::string shown = path == "-" ? "standard input" : path;
  if (!error.empty()) {
    complain(error);
    return false;
  }
  if (!sound || !reader.finish()) {
    complain(shown + ", " + reader.error() + "; not an incdeps report");
    return false;
  }
  return true;
}

int answer(const Arguments& args, const query::Report& report, const query::View* view, Output& out) {
  std::string note;
  int status = 0;
  if (args.command == "affected") {
    status = query::affected(report, args.operands, args.sources, out);
  } else if (args.command == "cycles") {
    std::string allowed;
    if (!args.allow.empty() && !query::readWhole(args.allow, allowed, note)) {
      complain(note);
      return kError;
    }
    status = query::cycles(report, allowed, out);
  } else if (args.command == "why") {
    status = query::why(report, view, args.operands[0], args.operands[1], out, note);
  } else if (args.command == "costs") {
    status = query::costs(report, view, args.format, out);
  } else if (args.command == "json") {
    status = query::json(report, view, out);
  } else if (args.command == "make") {
    status = query::make(report, out);
  } else if (args.command == "dot") {
    status = query::dot(report, view, args.dot, out, note);
  } else if (args.command == "dead") {
    status = query::dead(report, out);
  } else if (args.command == "list") {
    status = query::list(report, args.list, out);
  } else {
    status = query::order(report, out);
  }
  if (!note.empty()) {
    complain(note);
  }
  return status;
}

int run(int argc, char** argv) {
  Arguments args;
  std::string error;
  if (!parseArguments(argc, argv, args, error)) {
    complain(error + "\nTry 'incdeps-query --help'.");
    return kError;
  }
  if (args.help) {
    standardOutput.write(kUsage);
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
  const int status = answer(args, report, args.view.empty() ? nullptr : &view, standardOutput);
  standardOutput.flush();
  if (standardOutput.failed()) {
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
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    standardOutput.flush();
    complain("out of memory");
  } catch (const std::length_error&) {
    standardOutput.flush();
    complain("out of memory");
  }
  return kError;
}
