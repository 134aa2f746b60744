// Choosing the directories to search for the includes nothing else answers.
//
// A tree's build searches some of its directories for includes, and which
// ones is not written anywhere the tree can be asked. They are found from
// the includes themselves: one at a time, the directory of the tree that
// answers the most of the includes still unanswered (an include counted
// once, and taken off every directory once one chosen answers it); on a
// tie the one nearer the root, then the first in byte order of its path.
// Each round updates only the directories whose counts changed, in a heap,
// so the cost grows with the number of (name, holder) pairs, times a log.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "source_tree.h"

namespace incdepstree {

/// The directories to search, in their order. `wanted` gives each plain
/// name the number of includes that want it.
std::vector<Directory*> chooseDirectories(
    Tree& tree, const std::vector<std::pair<std::string_view, std::size_t>>& wanted);

}  // namespace incdepstree
