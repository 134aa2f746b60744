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

// Scans line by line with a flag that is set only between the two marker lines. The flag matters
// because `-v` output may have other lines that start with a space, such as the command the driver
// runs.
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
    // For a last line without a newline this is one past the size, which ends the loop.
    at = end + 1;
    // A '\r' left on would become part of the path, and no such directory would be found.
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    if (line.starts_with("#include <...> search starts here:")) {
      within = true;
    } else if (line.starts_with("End of search list.")) {
      within = false;
    } else if (within && line.starts_with(" ")) {
      // Only the one space of indentation goes; any further spaces belong to the path.
      line.remove_prefix(1);
      if (line.ends_with(" (framework directory)")) {
        continue;
      }
      directories.emplace_back(line);
    }
  }
  return directories;
}

// The compiler writes its search list on standard error.
#define ASK(language, compiler) \
  compiler " -x " language " -E -v - <\"" NULL_DEVICE "\" 2>&1 >\"" NULL_DEVICE "\""

// In ASK the order of the redirections counts: `2>&1` first sends standard error to the pipe, then
// standard output alone goes to the null device. Swapped, both would be discarded.
HostCompiler::HostCompiler() : asking_(std::make_unique<treedisk::Command>(ASK("c++", "c++"))) {}

std::vector<std::string> HostCompiler::directories(treedisk::Disk& disk, bool& asked) {
  std::string output;
  asked = asking_->output(output);
  // Unlike the first command, this one starts only here, so the caller waits for its whole run.
  if (!asked) {
    asked = treedisk::Command(ASK("c", "cc")).output(output);
  }
  std::vector<std::string> directories;
  if (!asked) {
    return directories;
  }
  for (const std::string& path : searchListOf(output)) {
    std::string resolved;
    treedisk::Status found;
    platform::ErrorCode ignored = 0;
    // Duplicates are compared after resolving, so "/usr/lib/../include" and "/usr/include" count
    // as one. The first keeps its place, which preserves the search order.
    if (disk.status(path, true, found, ignored) && found.kind == treedisk::Kind::kDirectory &&
        disk.realPath(path, resolved, ignored) &&
        std::find(directories.begin(), directories.end(), resolved) == directories.end()) {
      directories.push_back(std::move(resolved));
    }
  }
  return directories;
}

#undef ASK

SystemHeaders::SystemHeaders(treedisk::Disk& disk, std::vector<std::string> directories)
    : disk_(disk), directories_(std::move(directories)) {}

// A failed listing is kept as an empty one and not tried again.
const SystemHeaders::Names& SystemHeaders::entriesOf(const std::string& path) {
  auto [at, added] = listed_.try_emplace(path);
  if (added) {
    at->second = std::make_unique<Names>();
    std::vector<treedisk::Entry> entries;
    platform::ErrorCode error = 0;
    if (disk_.list(path, entries, error)) {
      at->second->names.reserve(entries.size());
      for (treedisk::Entry& entry : entries) {
        at->second->names.push_back(std::move(entry.name));
      }
      // `Names::contains` is a binary search and needs this order.
      std::sort(at->second->names.begin(), at->second->names.end());
    }
  }
  return *at->second;
}

bool SystemHeaders::has(std::string_view name) {
  return std::any_of(directories_.begin(), directories_.end(),
                     [&](const std::string& directory) { return holdsIn(directory, name); });
}

bool SystemHeaders::holdsIn(const std::string& directory, std::string_view name) {
  // An absolute name would otherwise be joined below `directory` and could match a file there.
  if (name.empty() || name.front() == '/') {
    return false;
  }
  auto isFile = [&] {
    treedisk::Status status;
    platform::ErrorCode error = 0;
    return disk_.status(directory + "/" + std::string(name), true, status, error) &&
           status.kind == treedisk::Kind::kRegular;
  };
  // "." and ".." go where the kernel takes them, past any listing.
  if (!isPlain(name)) {
    return isFile();
  }
  // Each directory of the name is listed, once, only where the one above
  // it has an entry of that name: most names are in few of the directories.
  std::string at = directory;
  std::size_t from = 0;
  // For "sys/types.h" in "/usr/include", "sys" must be listed in "/usr/include"; then `at` is
  // "/usr/include/sys", `from` is 4, and "types.h" is left for the final check.
  for (std::size_t slash = name.find('/'); slash != std::string_view::npos; slash = name.find('/', from)) {
    if (!entriesOf(at).contains(name.substr(from, slash - from))) {
      return false;
    }
    at.append(1, '/').append(name.substr(from, slash - from));
    from = slash + 1;
  }
  // An entry is a file only where it leads to one: a link may not.
  return entriesOf(at).contains(name.substr(from)) && isFile();
}

}  // namespace incdepstree
