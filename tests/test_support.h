// Small helpers shared by the tests: a temporary directory that cleans up
// after itself, writing a file's exact bytes, and lists of NUL-ended fields.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

class TempDir {
 public:
  TempDir() : TempDir(std::filesystem::temp_directory_path()) {}
  /// A directory of its own in `parent`.
  explicit TempDir(const std::filesystem::path& parent) {
    // A name nobody else has: create_directory says whether it made it.
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::filesystem::path candidate = parent / ("incdeps-test-" + std::to_string(random()));
      std::error_code error;
      if (std::filesystem::create_directory(candidate, error)) {
        path_ = std::move(candidate);
        return;
      }
    }
    throw std::runtime_error("cannot create a temporary directory");
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    if (!kept_) {
      std::error_code ignored;
      std::filesystem::remove_all(path_, ignored);
    }
  }

  /// Leaves the directory where it is, for a look after a failure.
  void keep() { kept_ = true; }

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  /// The directory's name joined to `name` as bytes: on Windows a path
  /// object would take `name` in the ANSI code page but give it back in UTF-8.
  [[nodiscard]] std::string file(std::string_view name) const {
    return path_.string() + "/" + std::string(name);
  }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

inline void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

/// Each of `fields` followed by a NUL byte, as incdeps-view writes its names
/// and the records of a view.
inline std::string nulEnded(const std::vector<std::string>& fields) {
  std::string bytes;
  for (const std::string& field : fields) {
    bytes += field;
    bytes += '\0';
  }
  return bytes;
}
