// Which directories reach each file through the includes.
//
// For each file read, which of a set of watched directories have a file,
// directly in them, that includes it, directly or not, through the answers
// the includes were given. Found in one pass over the includes that goes on
// until no directory is added: each (directory, file) pair is added once,
// and handed on along each of the file's includes once, so the cost follows
// the pairs found times the includes, which is at most what the report
// lists. Where the watched directories are few enough, each file's are the
// bits of one array, handed on a word at a time; else a set for each file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "source_tree.h"

namespace incdepstree {

class Reaching {
 public:
  /// Two arrays of this many words at most, 64 MB, by default.
  static constexpr std::size_t kMostWords = std::size_t{1} << 22;

  /// `files`: the files read, each numbered by its place; `watched`: the
  /// directories to follow. With more than `mostWords` words of bits in
  /// all, the sets are used.
  Reaching(const std::vector<File*>& files, const std::unordered_set<Directory*>& watched,
           std::size_t mostWords = kMostWords);

  /// Calls `visit` with each watched directory that reaches `file`, in no
  /// particular order, each once.
  template <typename Visit>
  void forEach(const File& file, Visit visit) const {
    if (bitsUsed_) {
      const std::uint64_t* bits = bits_.data() + std::size_t{file.number} * words_;
      for (std::size_t word = 0; word < words_; ++word) {
        for (std::uint64_t left = bits[word]; left != 0; left &= left - 1) {
          visit(watched_[word * 64 + static_cast<std::size_t>(std::countr_zero(left))]);
        }
      }
    } else if (const auto found = sets_.find(&file); found != sets_.end()) {
      for (Directory* directory : found->second) {
        visit(directory);
      }
    }
  }

 private:
  void propagateBits(const std::vector<File*>& files);
  void propagateSets(const std::vector<File*>& files, const std::unordered_set<Directory*>& watched);

  std::vector<Directory*> watched_;
  std::unordered_map<const Directory*, std::uint32_t> numberOf_;
  std::size_t words_ = 0;
  bool bitsUsed_ = false;
  std::vector<std::uint64_t> bits_;
  std::unordered_map<const File*, std::unordered_set<Directory*>> sets_;
};

}  // namespace incdepstree
