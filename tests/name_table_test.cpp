// The name table against std::unordered_map on random and adversarial names:
// long shared prefixes, long names, names one byte apart, the empty name,
// bytes of the high half; across growth of the index and its release.
#include "name_table.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

using incdeps::Index;
using incdeps::NameTable;

/// The table and the plain model side by side.
class Both {
 public:
  void insert(const std::string& name) {
    const auto [it, added] = model_.emplace(name, static_cast<Index>(model_.size()));
    if (added) {
      byIndex_.push_back(name);
    }
    ASSERT_EQ(table_.insert(name), it->second) << "name " << testing::PrintToString(name);
  }

  /// Inserts up to sixteen names at once.
  void insertTogether(const std::vector<std::string>& names) {
    std::vector<std::string_view> views(names.begin(), names.end());
    std::vector<Index> files(names.size());
    table_.insertAll(views.data(), views.size(), files.data());
    for (std::size_t k = 0; k < names.size(); ++k) {
      const auto [it, added] = model_.emplace(names[k], static_cast<Index>(model_.size()));
      if (added) {
        byIndex_.push_back(names[k]);
      }
      ASSERT_EQ(files[k], it->second) << "name " << testing::PrintToString(names[k]);
    }
  }

  void releaseIndex() { table_.releaseIndex(); }

  /// Every name is stored, unmoved, under its number.
  void expectAllStored() const {
    ASSERT_EQ(table_.size(), byIndex_.size());
    for (std::size_t f = 0; f < byIndex_.size(); ++f) {
      ASSERT_EQ(table_.names()[f], byIndex_[f]) << "file " << f;
    }
  }

 private:
  NameTable table_;
  std::unordered_map<std::string, Index> model_;
  std::vector<std::string> byIndex_;
};

std::string randomName(std::mt19937& random) {
  static const std::vector<std::string> prefixes = {"", "a", "include/linux/",
                                                    std::string(300, '/') + "deep/", "mod00001/include/h"};
  std::string name = prefixes[std::uniform_int_distribution<std::size_t>(0, prefixes.size() - 1)(random)];
  const std::size_t tail = std::uniform_int_distribution<std::size_t>(0, 20)(random);
  for (std::size_t k = 0; k < tail; ++k) {
    // Few distinct bytes, so that names collide in long stretches; some of
    // them from the high half and control range.
    static const char bytes[] = {'a', 'b', '.', '/', '\x01', '\x7f', '\x80', '\xff'};
    name.push_back(bytes[std::uniform_int_distribution<std::size_t>(0, sizeof bytes - 1)(random)]);
  }
  return name;
}

TEST(NameTableTest, AgreesWithAMapOnRandomNames) {
  std::mt19937 random(31337);
  Both both;
  for (int k = 0; k < 30000; ++k) {
    both.insert(randomName(random));
    if (testing::Test::HasFatalFailure()) {
      return;
    }
  }
  both.expectAllStored();
}

TEST(NameTableTest, AdversarialNames) {
  struct Case {
    const char* name;
    std::vector<std::string> names;
  };
  std::vector<Case> cases;
  {
    Case c{"names one byte apart at every place", {}};
    const std::string base(70, 'q');
    for (std::size_t at = 0; at < base.size(); ++at) {
      for (const char byte : {'r', '\x80', '\x01'}) {
        std::string name = base;
        name[at] = byte;
        c.names.push_back(name);
      }
    }
    c.names.push_back(base);
    cases.push_back(c);
  }
  {
    Case c{"every prefix of a long name, the empty one first", {}};
    const std::string longName(1000, 'p');
    for (std::size_t size = 0; size <= longName.size(); ++size) {
      c.names.push_back(longName.substr(0, size));
    }
    cases.push_back(c);
  }
  {
    Case c{"names longer than a chunk of storage",
           {std::string(70000, 'x'), "short", std::string(70001, 'x')}};
    cases.push_back(c);
  }
  {
    Case c{"many names under one long prefix", {}};
    for (int k = 0; k < 5000; ++k) {
      c.names.push_back(std::string(200, 'z') + std::to_string(k));
    }
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Both both;
    // Each name twice, the second time after all the others.
    for (const auto& name : c.names) {
      both.insert(name);
    }
    for (auto it = c.names.rbegin(); it != c.names.rend(); ++it) {
      both.insert(*it);
    }
    both.expectAllStored();
  }
}

TEST(NameTableTest, NamesLookedUpTogetherAndAfterTheIndexIsReleased) {
  std::mt19937 random(8);
  Both both;
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::string> names(std::uniform_int_distribution<std::size_t>(1, 16)(random));
    for (auto& name : names) {
      name = randomName(random);
    }
    both.insertTogether(names);
    if (round % 700 == 0) {
      both.releaseIndex();  // as after a report: the next lookup builds it again
    }
    if (testing::Test::HasFatalFailure()) {
      return;
    }
  }
  both.expectAllStored();
}

}  // namespace
