// The files of a tree as the report's run reads them; see rewritten_files.h.
#include "rewritten_files.h"

#include <algorithm>
#include <cstring>

#include "source_file.h"

namespace incdepstree {
namespace {

/// A file's directives, rewritten, served from memory.
class DirectiveText : public platform::InputFile {
 public:
  explicit DirectiveText(std::string text) : text_(std::move(text)) {}

  platform::IoResult read(char* into, std::size_t size) override {
    const std::size_t count = std::min(size, text_.size() - done_);
    std::memcpy(into, text_.data() + done_, count);
    done_ += count;
    return {count, 0};
  }

 private:
  std::string text_;
  std::size_t done_ = 0;
};

}  // namespace

Naming namingOf(const Directive& directive) {
  File* answer = directive.answer;
  if (answer == nullptr || answer->path == directive.name) {
    return Naming::kAsWritten;
  }
  // The rewritten name must close, with its delimiter, inside the piece
  // where the name started.
  if (directive.nameColumn + answer->path.size() + 1 > SourceFile::kPieceLength) {
    return Naming::kTooLong;
  }
  if (answer->unnameable < 0) {
    answer->unnameable = answer->path.find_first_of("\"\n>") != std::string::npos ? 1 : 0;
  }
  return answer->unnameable != 0 ? Naming::kDelimiter : Naming::kRewritten;
}

RewrittenFiles::RewrittenFiles(const std::vector<File*>& files) : files_(files) {
  for (File* file : files) {
    bool rewritten = false;
    for (Directive& directive : file->directives) {
      const Naming naming = namingOf(directive);
      directive.naming = static_cast<std::uint8_t>(naming);
      switch (naming) {
        case Naming::kRewritten:
          rewritten = true;
          break;
        case Naming::kTooLong:
          unnamed_.push_back({file->path, directive.answer->path, "too long for a directive"});
          break;
        case Naming::kDelimiter:
          unnamed_.push_back({file->path, directive.answer->path, "a delimiter or line feed in it"});
          break;
        case Naming::kAsWritten:
          break;
      }
    }
    rewritten_ += rewritten ? 1 : 0;
  }
}

std::unique_ptr<platform::InputFile> RewrittenFiles::openForReading(const char* name) {
  const File* asked = nullptr;
  if (next_ < files_.size() && files_[next_]->path == name) {
    asked = files_[next_++];
  } else {
    if (byPath_.empty()) {
      for (const File* file : files_) {
        byPath_.emplace(file->path, file);
      }
    }
    const auto found = byPath_.find(name);
    if (found == byPath_.end()) {
      return nullptr;
    }
    asked = found->second;
  }
  const File& file = *asked;
  // "#include" and the name in its delimiters, with no blank between: a
  // name that fitted in its piece fits in this line's.
  std::string text;
  for (const Directive& directive : file.directives) {
    const std::string_view named = static_cast<Naming>(directive.naming) == Naming::kRewritten
                                       ? std::string_view(directive.answer->path)
                                       : directive.name;
    text.append("#include").append(1, directive.quoted ? '"' : '<');
    text.append(named).append(1, directive.quoted ? '"' : '>').append(1, '\n');
  }
  return std::make_unique<DirectiveText>(std::move(text));
}

}  // namespace incdepstree
