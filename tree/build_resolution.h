// Resolving includes as a build does, from its compile database.
//
// An entry of the database says where its source's includes are found: a
// quoted name beside its includer, then in the -iquote directories; then
// every name in the -I directories, the -isystem ones, the system's (none
// with -nostdinc; those below the sysroot with --sysroot or -isysroot) and
// the -idirafter ones, in that order, as gcc searches them. Its -include
// files are forced in first, found from the entry's directory first. Each
// distinct list of directories is one configuration, taken in the order
// of the entries that first give it.
//
// Every source that an entry compiles is resolved with each configuration
// that compiles it, and every header with each configuration of the
// sources that reach it, which the answers themselves tell. An include
// gets the file of the first configuration; where another gives it
// another file, it depends on the source compiled, and is counted for the
// messages as such. The files that no configuration reaches are not
// touched (File::byBuild false): they are left to resolveIncludes. The
// cost is the sum, over the configurations, of the directives of the files
// each reaches: what the build's own preprocessing reads.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "compile_database.h"
#include "directive_reader.h"
#include "resolution.h"
#include "source_tree.h"
#include "system_headers.h"

namespace incdepstree {

/// What the database gave, for the messages.
struct BuildSummary {
  std::size_t entries = 0;
  std::size_t sources = 0;         // distinct sources of the tree that entries compile
  std::size_t notInTree = 0;       // entries whose source is no file of the tree read
  std::size_t configurations = 0;  // distinct lists of directories
  std::size_t reached = 0;         // files resolved with them
};

/// Resolves the includes of the files of `files` that the entries' sources
/// reach, setting their answers and byBuild, the forced includes put first
/// in each source; what it found goes into `result`. `hostSystem` is the
/// system's directories as a compiler lists them; `disk` and `outside`
/// look at the directories out of the tree.
BuildSummary resolveByBuild(Tree& tree, treedisk::Disk& disk, NamePool& names,
                            const std::vector<File*>& files, const std::vector<CompileEntry>& entries,
                            const std::vector<std::string>& hostSystem, SystemHeaders& outside,
                            Resolution& result);

}  // namespace incdepstree
