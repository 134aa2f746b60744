// Which directories reach each file through the includes: both ways of
// keeping them, bits and sets, against a plain search from every file of
// every watched directory, on random include graphs.
#include "reaching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>
#include <set>
#include <vector>

namespace {

using incdepstree::Directive;
using incdepstree::Directory;
using incdepstree::File;
using incdepstree::Reaching;

std::set<Directory*> reachedBy(const Reaching& reaching, const File& file) {
  std::set<Directory*> found;
  reaching.forEach(file, [&](Directory* directory) { EXPECT_TRUE(found.insert(directory).second); });
  return found;
}

TEST(ReachingTest, BitsAndSetsFindWhatASearchFromEveryWatchedFileFinds) {
  std::mt19937 random(7);
  for (int round = 0; round < 60; ++round) {
    std::deque<Directory> directories(1 + random() % 140);  // more than two words of bits at times
    std::deque<File> store(1 + random() % 60);
    std::vector<File*> files;
    for (File& file : store) {
      file.directory = &directories[random() % directories.size()];
      file.read = random() % 8 != 0;
    }
    for (File& file : store) {
      for (std::size_t count = random() % 5; count > 0; --count) {
        Directive directive;
        directive.answer = random() % 6 == 0 ? nullptr : &store[random() % store.size()];
        file.directives.push_back(directive);
      }
      if (file.read) {
        file.number = static_cast<std::uint32_t>(files.size());
        files.push_back(&file);
      }
    }
    std::unordered_set<Directory*> watched;
    for (Directory& directory : directories) {
      if (random() % 3 == 0) {
        watched.insert(&directory);
      }
    }
    const Reaching bits(files, watched);
    const Reaching sets(files, watched, 0);
    for (const File* file : files) {
      // The model: every watched directory with a file whose includes,
      // followed through files read, come to this one.
      std::set<Directory*> expected;
      for (const File* start : files) {
        if (!watched.contains(start->directory)) {
          continue;
        }
        std::vector<const File*> stack = {start};
        std::set<const File*> seen = {start};
        while (!stack.empty()) {
          const File* at = stack.back();
          stack.pop_back();
          if (at == file) {
            expected.insert(start->directory);
            break;
          }
          for (const Directive& directive : at->directives) {
            if (directive.answer != nullptr && directive.answer->read &&
                seen.insert(directive.answer).second) {
              stack.push_back(directive.answer);
            }
          }
        }
      }
      ASSERT_EQ(reachedBy(bits, *file), expected) << "round " << round;
      ASSERT_EQ(reachedBy(sets, *file), expected) << "round " << round;
    }
  }
}

}  // namespace
