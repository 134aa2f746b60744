// The records of what a run resolved: every include and every file.
//
// Two files of fields, each field ended by a NUL byte, the formats that
// incdeps-query reads. `includes`: the field "incdeps-view includes 1",
// then three fields for each directive: the includer's tree path, the name
// exactly as the directive writes it, and the tree path of the file it gets
// (an empty field when the tree has none); by includer, byte by byte, then
// in the file's order. `files`: the field "incdeps-view files 1", then two
// fields for each file: its tree path and its size in bytes, in decimal;
// by path.
#pragma once

#include <string>
#include <vector>

#include "source_tree.h"
#include "tree_disk.h"

namespace incdepstree {

/// Writes DIRECTORY/includes and DIRECTORY/files for `files` (sorted by
/// path, each resolved). Returns an empty string, or the message of what
/// failed.
std::string writeRecords(treedisk::Disk& disk, const std::string& directory, const std::vector<File*>& files);

}  // namespace incdepstree
