// Giving every include of a tree the file a compiler searching it gives.
//
// A quoted include is looked up beside its includer first (a directory
// beside an includer serves that includer only); then every include in the
// directories given (-I), in their order; then in the directories found
// from the includes (directory_choice.h). Of the found directories that
// hold a name, an include gets the one nearest its includer: the deepest
// directory above the includer that has one of them below it, the first
// found on a tie, as a program's own include directories come first in its
// build. Where another directory could as well give the include another
// file for some program that reaches the includer, the include depends on
// the source compiled, and is counted for the messages. A name that no
// directory answers stays as written.
//
// The system's directories are searched after the given ones. A found
// directory is a guess at a build's -I, so for a name the system also has
// it gives its file only where the tree shows that a build searches it
// for that includer: the includer lies in or below it (its own headers);
// or the includes of the files beside the includer get from it more names
// the system does not have than names it has (the includer's build
// searches it, and not for one platform's stand-ins); or the includer is a header in a
// part of a searched directory (other than the root) that the name is in
// too, as <linux/kvm.h> from include/linux/ is the kernel's own; or the
// includer is the tree's own copy of a system header (its path below a
// searched directory is a name the system has, as the kernel's
// include/uapi/linux/types.h), whose includes stay among the tree's copies.
// Otherwise the include gets the system's file, and stays as written.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "directive_reader.h"
#include "source_tree.h"
#include "system_headers.h"

namespace incdepstree {

/// A directory given with -I: a walked directory of the tree, or, out of
/// the tree, its real path.
struct GivenDirectory {
  Directory* directory = nullptr;
  std::string outside;
};

/// What resolving found, for the messages. Sets are ordered by address
/// only where the messages sort them again.
struct Resolution {
  std::vector<GivenDirectory> given;
  std::vector<Directory*> searched;
  /// The place of each searched directory in `searched`.
  std::unordered_map<Directory*, std::size_t> rank;
  struct Depends {
    std::size_t includes = 0;
    std::map<File*, std::size_t> gets;  // file given -> includes
    std::set<Directory*> also;          // the other directories that have it
    bool alsoAsWritten = false;         // another build gives it no file of the tree
  };
  /// Names whose file depends on the source compiled.
  std::map<std::string, Depends> depends;
  /// How many distinct names no directory answers, written <...> and "...".
  std::size_t notInTreeAngled = 0;
  std::size_t notInTreeQuoted = 0;
  /// Names that a -I directory out of the tree answers -> includes.
  std::map<std::string, std::size_t> outside;
  /// The system's include directories searched.
  std::vector<std::string> system;
  /// How many distinct names the system's directories answer, kept as
  /// written.
  std::size_t fromSystem = 0;
  /// A name that the system has and a searched directory of the tree too.
  struct SystemName {
    std::size_t includes = 0;
    std::size_t toSystem = 0;           // includes that get the system's
    std::map<File*, std::size_t> gets;  // the tree's file given -> includes
    /// The searched directories that have it, in their order, each with its file.
    std::vector<std::pair<Directory*, File*>> holders;
  };
  std::map<std::string, SystemName> systemNames;
  /// What a compile database gave, a line for the messages; empty without one.
  std::string build;
  /// By name number, how it was counted above: 1 and 2 not in the tree
  /// written <...> and "...", 4 from the system.
  std::vector<std::uint8_t> counted;
  /// What resolving built to find the answers, kept with the result: freed
  /// with it, not piece by piece as resolving ends, where that would cost a
  /// good part of the resolving.
  std::shared_ptr<const void> workings;
};

/// Gives every directive of every file of `files` (those read, each with
/// its directives, whose names are numbered by `names`, and each quoted
/// one with the file beside its includer as its answer, if there is one)
/// its answer.
/// `disk` tells whether a directory given out of the tree holds a name;
/// `system` whether the system's directories do. The files resolved by a
/// compile database (byBuild) are left as they are; `fromBuild` is what
/// resolving them found, which the result goes on from.
Resolution resolveIncludes(Tree& tree, treedisk::Disk& disk, const NamePool& names,
                           const std::vector<File*>& files, std::vector<GivenDirectory> given,
                           SystemHeaders& system, Resolution fromBuild = {});

/// Counts name `id` as one that no directory answers, once for each way of
/// writing it; as one the system answers, once.
void countNotInTree(Resolution& result, std::uint32_t id, bool quoted);
void countFromSystem(Resolution& result, std::uint32_t id);

}  // namespace incdepstree
