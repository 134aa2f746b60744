// Storing a gathered union; see set_family.h.
//
// A union is compared with the stored sets only through a hash of its
// non-zero words, and then checked: a stored set with as many members as the
// union, each of whose words equals the union's word of the same number, has
// all its members in the union and no fewer, so it is the union. A stored
// set is therefore never taken for a different one, whatever the hash does.
// The form is chosen by size in cells: a list of n labels takes n cells, the
// words form three cells a non-zero word (and is not offered for sets that
// the exchange pass searches), a bitmap two cells for each of its words and
// summary words, so a set never takes more than the smallest form offered.
// Sets that the exchange pass searches keep twice as much beside them in any
// form, which leaves the choice the same. Every word that the
// union touched is visited once while it is stored or compared, and cleared
// then together with its summary word, so that the accumulator is empty
// again after finish without a pass over all of its words.
#include "set_family.h"

#include <limits>
#include <utility>

namespace incdeps {

void Accumulator::addRange(std::size_t first, std::size_t end) {
  while (first < end) {
    const std::size_t bit = first % 64;
    const std::size_t count = std::min<std::size_t>(64 - bit, end - first);
    const std::uint64_t ones = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    addWord(first / 64, ones << bit);
    first += count;
  }
}

std::uint32_t Accumulator::finish(SetFamily& family, bool wordsAllowed) {
  if (family.sets.empty()) {
    family.sets.emplace_back();  // set 0, the empty set
  }
  if (touchedCount_ == 0 && !wide_) {
    return 0;
  }
  putInOrder();
  // A sum of words mixed one by one, so that the words are hashed side by
  // side rather than in one chain of multiplications.
  std::size_t nonZero = 0;
  std::uint64_t hash = 0;
  forEachWord([&](std::size_t w, std::uint64_t bits) {
    ++nonZero;
    members_ += bitmap::countBits(bits);
    const std::uint64_t mixed = (bits + w * 0x9e3779b97f4a7c15) * 0xd6e8feb86659fd93;
    hash += mixed ^ (mixed >> 32);
  });
  // A stored set with the same number of members, each of whose words is
  // in the union, is the union.
  auto sameAs = [&](std::uint32_t id) {
    bool same = family.sets[id].members == members_;
    if (same) {
      family.forEachWord(id, [&](std::size_t w, std::uint64_t bits) { same = same && bits_[w] == bits; });
    }
    return same;
  };
  auto clear = [&](std::size_t w) {
    bits_[w] = 0;
    bits_[words_ + w / 64] = 0;
  };
  std::uint32_t id = 0;
  if (const auto found = setByHash_.find(hash); found != setByHash_.end() && sameAs(found->second)) {
    id = found->second;
    forEachWord([&](std::size_t w, std::uint64_t) { clear(w); });
  } else {
    id = static_cast<std::uint32_t>(family.sets.size());
    SetFamily::Set set;
    set.members = members_;
    // Each form's size in cells. (A set that the exchange pass searches
    // keeps twice as much either way: skip marks or a second bitmap.)
    const std::size_t listCells = members_;
    const std::size_t wordCells = wordsAllowed ? 3 * nonZero : std::numeric_limits<std::size_t>::max();
    const std::size_t bitmapCells = 2 * (words_ + summaryWords_);
    set.start = family.cellCount();
    if (listCells <= wordCells && listCells <= bitmapCells) {
      set.kind = SetFamily::Kind::kList;
      set.size = listCells;
      std::uint32_t* cell = family.allocate(set.size);
      set.cells = cell;
      forEachWord([&](std::size_t w, std::uint64_t bits) {
        for (; bits != 0; bits &= bits - 1) {
          *cell++ = static_cast<std::uint32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
        }
        clear(w);
      });
    } else if (wordCells <= bitmapCells) {
      set.kind = SetFamily::Kind::kWords;
      set.size = wordCells;
      std::uint32_t* cell = family.allocate(set.size);
      set.cells = cell;
      forEachWord([&](std::size_t w, std::uint64_t bits) {
        *cell++ = static_cast<std::uint32_t>(w);
        *cell++ = static_cast<std::uint32_t>(bits);
        *cell++ = static_cast<std::uint32_t>(bits >> 32);
        clear(w);
      });
    } else {
      set.kind = SetFamily::Kind::kBitmap;
      set.start = family.bitmaps.size();
      // Value-initialised: all words zero. The summary is exact.
      auto bits = std::make_unique<std::uint64_t[]>(words_ + summaryWords_);
      std::copy(bits_.data() + words_, bits_.data() + words_ + summaryWords_, bits.get() + words_);
      forEachWord([&](std::size_t w, std::uint64_t word) {
        bits[w] = word;
        clear(w);
      });
      family.bitmaps.push_back(std::move(bits));
    }
    family.sets.push_back(set);
    setByHash_.emplace(hash, id);
  }
  touchedCount_ = 0;
  wide_ = false;
  members_ = 0;
  return id;
}

}  // namespace incdeps
