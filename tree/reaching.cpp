// Which directories reach each file; see reaching.h.
#include "reaching.h"

#include <algorithm>

namespace incdepstree {

// Seeds each file that lies directly in a watched directory with that directory, then pushes
// directories from includer to included file along the answers until nothing new arrives. The
// constructor numbers the directories and picks bit rows or hash sets by size; both ways keep a
// work list and hand on just what a file has newly gained, so cycles of includes come to an end.
Reaching::Reaching(const std::vector<File*>& files, const std::unordered_set<Directory*>& watched,
                   std::size_t mostWords) {
  watched_.assign(watched.begin(), watched.end());
  for (std::size_t at = 0; at < watched_.size(); ++at) {
    numberOf_[watched_[at]] = static_cast<std::uint32_t>(at);
  }
  // Rounds up to whole words: 64 directories take one word for each file, 65 take two.
  words_ = (watched_.size() + 63) / 64;
  if (words_ * files.size() <= mostWords) {
    bitsUsed_ = true;
    propagateBits(files);
  } else {
    propagateSets(files, watched);
  }
}

void Reaching::propagateBits(const std::vector<File*>& files) {
  bits_.assign(words_ * files.size(), 0);
  // What each file has been given and not yet handed on.
  std::vector<std::uint64_t> pending(bits_.size(), 0);
  std::vector<std::uint64_t> fresh(words_);
  std::vector<std::uint8_t> queued(files.size(), 0);
  std::vector<const File*> work;
  for (const File* file : files) {
    if (const auto found = numberOf_.find(file->directory); found != numberOf_.end()) {
      // With two words a file, directory 70 for file 3 is bit 6 of word 7 (3 * 2 + 1).
      const std::size_t at = std::size_t{file->number} * words_ + found->second / 64;
      bits_[at] |= std::uint64_t{1} << (found->second % 64);
      pending[at] = bits_[at];
      queued[file->number] = 1;
      work.push_back(file);
    }
  }
  while (!work.empty()) {
    const File* file = work.back();
    work.pop_back();
    queued[file->number] = 0;
    std::uint64_t* from = pending.data() + std::size_t{file->number} * words_;
    std::copy(from, from + words_, fresh.begin());
    std::fill(from, from + words_, 0);
    for (const Directive& directive : file->directives) {
      const File* answer = directive.answer;
      // A file that was not read has no number among the files, so no row to index.
      if (answer == nullptr || !answer->read) {
        continue;
      }
      std::uint64_t* reached = bits_.data() + std::size_t{answer->number} * words_;
      std::uint64_t* waiting = pending.data() + std::size_t{answer->number} * words_;
      bool added = false;
      for (std::size_t word = 0; word < words_; ++word) {
        // Keeps the bits the answer lacks: fresh 0110 against reached 0010 adds 0100.
        const std::uint64_t adding = fresh[word] & ~reached[word];
        reached[word] |= adding;
        waiting[word] |= adding;
        added = added || adding != 0;
      }
      // A file already queued needs no second entry, as its waiting row has just taken the new
      // bits.
      if (added && queued[answer->number] == 0) {
        queued[answer->number] = 1;
        work.push_back(answer);
      }
    }
  }
}

void Reaching::propagateSets(const std::vector<File*>& files, const std::unordered_set<Directory*>& watched) {
  std::vector<std::pair<const File*, std::vector<Directory*>>> work;
  for (const File* file : files) {
    if (watched.contains(file->directory)) {
      sets_[file].insert(file->directory);
      work.push_back({file, {file->directory}});
    }
  }
  while (!work.empty()) {
    auto [file, added] = std::move(work.back());
    work.pop_back();
    for (const Directive& directive : file->directives) {
      const File* answer = directive.answer;
      if (answer == nullptr || !answer->read) {
        continue;
      }
      std::unordered_set<Directory*>& before = sets_[answer];
      std::vector<Directory*> fresh;
      for (Directory* directory : added) {
        if (before.insert(directory).second) {
          fresh.push_back(directory);
        }
      }
      if (!fresh.empty()) {
        // Unlike the bit form, a file may stand in the list several times, each entry with its own
        // directories.
        work.emplace_back(answer, std::move(fresh));
      }
    }
  }
}

}  // namespace incdepstree
