// The system's include directories; see system_headers.h.
#include "system_headers.h"

#include <algorithm>

namespace incdepstree {
namespace {

#ifdef _WIN32
#define NULL_DEVICE "NUL"
#else
#define NULL_DEVICE "/dev/null"
#endif

}  // namespace

std::vector<std::string> searchListOf(std::string_view output) {
  std::vector<std::string> directories;
  bool within = false;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t end = output.find('\n', at);
    if (end == std::string_view::npos) {
      end = output.size();
    }
    std::string_view line = output.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.starts_with("#include <...> search starts here:")) {
      within = true;
    } else if (line.starts_with("End of search list.")) {
      within = false;
    } else if (within && line.starts_with(" ")) {
      line.remove_prefix(1);
      if (line.ends_with(" (framework directory)")) {
        continue;
      }
      directories.emplace_back(line);
    }
  }
  return directories;
}

std::vector<std::string> hostSystemDirectories(bool& asked) {
  // The compiler writes its search list on standard error.
  static constexpr const char* kCommands[] = {
      "c++ -x c++ -E -v - <\"" NULL_DEVICE "\" 2>&1 >\"" NULL_DEVICE "\"",
      "cc -x c -E -v - <\"" NULL_DEVICE "\" 2>&1 >\"" NULL_DEVICE "\"",
  };
  asked = false;
  std::vector<std::string> directories;
  for (const char* command : kCommands) {
    std::string output;
    if (!treedisk::commandOutput(command, output)) {
      continue;
    }
    asked = true;
    for (std::string& directory : searchListOf(output)) {
      if (std::find(directories.begin(), directories.end(), directory) == directories.end()) {
        directories.push_back(std::move(directory));
      }
    }
  }
  return directories;
}

SystemHeaders::SystemHeaders(treedisk::Disk& disk, std::vector<std::string> directories)
    : disk_(disk), directories_(std::move(directories)) {}

const std::unordered_set<std::string, NameHash, std::equal_to<>>& SystemHeaders::filesIn(
    const std::string& path) {
  auto [at, added] = listed_.try_emplace(path);
  if (added) {
    at->second = std::make_unique<std::unordered_set<std::string, NameHash, std::equal_to<>>>();
    std::vector<treedisk::Entry> entries;
    platform::ErrorCode error = 0;
    if (disk_.list(path, entries, error)) {
      for (treedisk::Entry& entry : entries) {
        if (entry.kind != treedisk::Kind::kDirectory) {
          at->second->insert(std::move(entry.name));
        }
      }
    }
  }
  return *at->second;
}

bool SystemHeaders::has(std::string_view name) {
  if (directories_.empty() || name.empty() || name.front() == '/') {
    return false;
  }
  const std::size_t slash = name.rfind('/');
  const std::string_view part = slash == std::string_view::npos ? std::string_view() : name.substr(0, slash);
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  for (const std::string& directory : directories_) {
    std::string path = directory;
    if (!part.empty()) {
      path.append(1, '/').append(part);
    }
    const auto& files = filesIn(path);
    if (!files.contains(base)) {
      continue;
    }
    // A link, or an entry the listing could not tell, is a file only
    // where it leads to one.
    treedisk::Status status;
    platform::ErrorCode error = 0;
    if (disk_.status(path + "/" + std::string(base), true, status, error) &&
        status.kind == treedisk::Kind::kRegular) {
      return true;
    }
  }
  return false;
}

}  // namespace incdepstree
