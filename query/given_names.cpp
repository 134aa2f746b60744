// Matching given names with the report's; see given_names.h.
#include "given_names.h"

#include <algorithm>
#include <utility>

namespace query {

// Matches names by reducing each to one spelling, as text alone, without asking the file system.
// treeForm() cuts the current directory off an absolute name that starts with it, then joins the
// parts that are neither empty nor `.`, so `./src//util.h` becomes `src/util.h`. isUnder(), and
// PathFilter through it, compare such forms; NameFinder tries the name as written first and turns
// to forms only when that fails. Two forms can be compared only when both were made with the same
// current directory.
std::string treeForm(std::string_view name, std::string_view currentDirectory) {
  bool absolute = !name.empty() && name.front() == '/';
  std::string_view cwd = currentDirectory;
  while (cwd.size() > 1 && cwd.back() == '/') {
    cwd.remove_suffix(1);
  }
  if (absolute && !cwd.empty() && cwd.front() == '/') {
    if (cwd == "/") {
      absolute = false;
    } else if (name.size() > cwd.size() && name.substr(0, cwd.size()) == cwd && name[cwd.size()] == '/') {
      name.remove_prefix(cwd.size());
      absolute = false;
    }
  }
  std::string form = absolute ? "/" : "";
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t end = name.find('/', at);
    if (end == std::string_view::npos) {
      end = name.size();
    }
    const std::string_view part = name.substr(at, end - at);
    if (!part.empty() && part != ".") {
      if (!form.empty() && form.back() != '/') {
        form += '/';
      }
      form += part;
    }
    at = end + 1;
  }
  return form;
}

bool isUnder(std::string_view name, std::string_view directory, std::string_view currentDirectory) {
  const std::string place = treeForm(directory, currentDirectory);
  const std::string form = treeForm(name, currentDirectory);
  if (place.empty()) {
    return form.empty() || form.front() != '/';  // the current directory holds every relative name
  }
  // The root needs its own test: in `/usr` the character after the prefix is `u`, not a slash, so
  // the comparison below would refuse it.
  if (place == "/") {
    return !form.empty() && form.front() == '/';
  }
  // The prefix must end where a part ends: `src` holds `src/a.h`, but not `src2/a.h`, whose
  // character at index 3 is `2`.
  return form.size() >= place.size() && form.compare(0, place.size(), place) == 0 &&
         (form.size() == place.size() || form[place.size()] == '/');
}

bool PathFilter::keeps(std::string_view name) const {
  const auto under = [&](const std::string& directory) { return isUnder(name, directory, currentDirectory); };
  return (this->under.empty() || std::any_of(this->under.begin(), this->under.end(), under)) &&
         std::none_of(exclude.begin(), exclude.end(), under);
}

NameFinder::NameFinder(const Report& report, std::string currentDirectory)
    : report_(report), currentDirectory_(std::move(currentDirectory)) {}

std::vector<NameId> NameFinder::find(std::string_view given) const {
  const NameId exact = report_.names.find(given);
  if (exact != kNoName && exact < report_.reportNames) {
    return {exact};
  }
  if (!indexed_) {
    for (NameId id = 0; id < report_.reportNames; ++id) {
      const std::string_view name = report_.names.name(id);
      std::string form = treeForm(name, currentDirectory_);
      // A name that is its own form is left to the report's own lookup below, so no ID can be
      // found both ways.
      if (form != name) {
        byForm_.emplace(std::move(form), id);
      }
    }
    // The index is made once, so the report's names must not change after the first call that gets
    // here.
    indexed_ = true;
  }
  const std::string form = treeForm(given, currentDirectory_);
  std::vector<NameId> found;
  const NameId plain = report_.names.find(form);
  if (plain != kNoName && plain < report_.reportNames) {
    found.push_back(plain);
  }
  const auto [first, last] = byForm_.equal_range(form);
  for (auto it = first; it != last; ++it) {
    found.push_back(it->second);
  }
  std::sort(found.begin(), found.end());
  return found;
}

NameId NameFinder::findOne(std::string_view given) const {
  const std::vector<NameId> found = find(given);
  return found.empty() ? kNoName : found.front();
}

}  // namespace query
