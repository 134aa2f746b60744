// Reading the directives of every file of a tree that an include may get.
//
// First every C and C++ source and header (by its suffix), then every other
// file of the tree that some include may get (a ".def" file named by a
// directive): beside its includer for a quoted name, and, for a plain name,
// from every directory that holds it. Each file is read once.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "directive_reader.h"
#include "source_tree.h"
#include "tree_disk.h"

namespace incdepstree {

/// Whether a tree path ends in a suffix of C and C++ sources and headers.
bool hasSourceSuffix(std::string_view path);

/// Whether a tree path ends in a suffix of C and C++ sources that are
/// compiled, not included: a header's suffix is not one.
bool isCompiledSource(std::string_view path);

/// The forced includes (-include FILE) as directives: each FILE looked up
/// from `workingDirectory` first, as a compiler does; a file of the tree
/// gets that file, a file out of the tree stays as written, and a name
/// found in neither is left to be resolved as a quoted include is, but
/// from no includer's directory.
std::vector<Directive> forcedDirectives(Tree& tree, treedisk::Disk& disk, NamePool& names,
                                        const std::vector<std::string>& forced,
                                        const std::string& workingDirectory);

/// Puts `forced` before the directives of every compiled source of `files`;
/// returns how many sources got them.
std::size_t addForcedIncludes(const std::vector<File*>& files, const std::vector<Directive>& forced);

/// Reads the directives of the files of `tree` that an include may get;
/// returns them sorted by tree path, each numbered by its place. A quoted directive's answer is the
/// file beside its includer, where there is one; every other answer is
/// null. A file that cannot be read is left
/// out and put in the tree's `unreadable()`. `progress` is told the number
/// of files read so far and the number known to be read, now and then.
std::vector<File*> readFiles(Tree& tree, treedisk::Disk& disk, NamePool& names,
                             void (*progress)(std::size_t read, std::size_t known) = nullptr);

}  // namespace incdepstree
