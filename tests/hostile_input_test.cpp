// The real binary on hostile input: odd names, unreadable and enormous files,
// arbitrary bytes, output that cannot be written and too little memory. Each
// case has an exact expectation, and no run may change the file system.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "reference.h"
#include "run_support.h"

namespace {

using namespace std::string_literals;

std::string section(const std::string& file, const std::vector<std::string>& includes) {
  std::string text = "File " + file + " includes: \n";
  for (const auto& name : includes) {
    text += "     " + name + ";\n";
  }
  return text + "\n";
}

std::string cannotOpen(const std::string& name) {
  return "Error opening file " + name + "\nCan't parse file " + name + "\n";
}

TEST(HostileInputTest, NamesThatAreNoReadableFile) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("sub.h"));
  // A directory, names in and under a missing directory, no name, the root,
  // quotes and backslashes that a Windows command line has to carry through,
  // a wildcard that nothing expands; the null device opens and is empty.
  std::vector<std::string> unreadable = {"sub.h", "nodir/x.h",       "missing.h", "",
                                         "/",     "q\"uote \\\"d.h", "*.h"};
  const std::string nullDevice = kWindows ? "NUL" : "/dev/null";
  if (kWindows) {
    unreadable.insert(unreadable.end(), {"nodir\\x.h", "sub.h\\", "C:\\", "no dir\\x y\\"});
  }
  std::vector<std::string> args = unreadable;
  args.push_back(nullDevice);
  const RunResult run = runIncdeps(args, dir.path());
  std::string expected;
  for (const auto& name : unreadable) {
    expected += cannotOpen(name);
  }
  EXPECT_EQ(run.out, expected + section(nullDevice, {}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 1);
}

TEST(HostileInputTest, ReadErrorKeepsWhatWasReadAndSaysSo) {
  TempDir dir;
#ifdef _WIN32
  // The server of a named pipe breaks the connection after two lines.
  BreakingNamedPipe pipe("#include <a.h>\n#include <b.h>\n");
  const RunResult run = runIncdeps({pipe.name()}, dir.path());
  EXPECT_EQ(run.out, section(pipe.name(), {"a.h", "b.h"}));
  EXPECT_EQ(run.err,
            "incdeps: error reading " + pipe.name() + ": " + platform::errorText(pipe.readError()) + "\n");
#else
  // Reading /proc/self/mem from its start fails with EIO, even as root.
  if (!std::filesystem::exists("/proc/self/mem")) {
    GTEST_SKIP() << "no /proc/self/mem on this system";
  }
  const RunResult run = runIncdeps({"/proc/self/mem"}, dir.path());
  EXPECT_EQ(run.out, section("/proc/self/mem", {}));
  EXPECT_EQ(run.err, "incdeps: error reading /proc/self/mem: " + platform::errorText(EIO) + "\n");
#endif
  EXPECT_EQ(run.status, 1);
}

struct ContentCase {
  const char* what;
  std::string bytes;
};

TEST(HostileInputTest, ArbitraryBytesGiveTheReferenceReading) {
  std::mt19937 random(42);
  std::string binary(1 << 16, '\0');
  for (char& byte : binary) {
    byte = static_cast<char>(random());
  }
  // Sprinkle directives, at line starts and elsewhere, into the noise.
  for (std::size_t at = 100; at + 40 < binary.size(); at += 997) {
    binary.replace(at, 18, "\n#include <n" + std::to_string(at % 1000) + ">\r\n");
  }
  const std::string closed4084(4084, 'n');
  const std::vector<ContentCase> cases = {
      {"random binary data", binary},
      {"only NUL bytes", std::string(100000, '\0')},
      {"CR line ends only", "#include <a.h>\r#include <b.h>\r#include <c.h>\r"},
      {"0x1A before the first line end", "#include <a.h>\x1a\n#include <b.h>\n"},
      {"0x1A at the start", "\x1a#include <a.h>\n"},
      {"0x1A after a CR", "#include <a.h>\r\x1a\n#include <b.h>\n"},
      {"byte-order mark", "\xEF\xBB\xBF#include <a.h>\n#include <b.h>\n"},
      {"bytes 0x80 to 0xFF in names", "#include <\x80\x9f\xa0\xff.h>\n#include \"\xc3\xa9t\xc3\xa9.h\"\n"},
      {"name of 1023 characters", "#include \"" + std::string(1023, 'a') + "\"\n"},
      {"name of 1024 characters", "#include \"" + std::string(1024, 'b') + "\"\n"},
      {"name of 4084 characters, closed", "#include\"" + closed4084 + "\"\n"},
      {"4085 characters, never closed", "#include\"" + std::string(4085, 'u') + "\n#include <after.h>\n"},
  };
  TempDir dir;
  for (const auto& [what, bytes] : cases) {
    writeFile(dir.file("f.c"), bytes);
    std::vector<std::string> names;
    for (const auto& piece : referencePieces(bytes)) {
      const auto name = referenceDirective(piece);
      if (name && std::find(names.begin(), names.end(), *name) == names.end()) {
        names.push_back(*name);
      }
    }
    const RunResult run = runIncdeps({"f.c"}, dir.path());
    EXPECT_EQ(run.out, section("f.c", names)) << what;
    EXPECT_EQ(run.err, "") << what;
    EXPECT_EQ(run.status, 0) << what;
  }
}

TEST(HostileInputTest, OneLineOfHundredsOfMegabytes) {
  // No line feed at all: every piece of 4094 characters is looked at, and
  // the file is never held in memory whole.
  constexpr std::size_t kPieces = 80000;  // 327 MB
  TempDir dir;
  std::vector<std::string> expected;
  {
    std::ofstream out(dir.file("huge.c"), std::ios::binary);
    std::string piece;
    for (std::size_t k = 0; k < kPieces; ++k) {
      piece.assign(4094, 'x');
      if (k % 1000 == 7) {
        const std::string directive = "#include <p" + std::to_string(k) + ">";
        piece.replace(0, directive.size(), directive);
        expected.push_back("p" + std::to_string(k));
      } else if (k % 1000 == 8) {
        piece.replace(1, 15, "#include <no.h>");  // one character late
      }
      out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    }
  }
  RunOptions options;
  if (kCanLimitAddressSpace) {
    options.addressSpaceLimit = std::uint64_t{128} << 20;
  }
  const RunResult run = runIncdeps({"huge.c"}, dir.path(), options);
  EXPECT_EQ(run.out, section("huge.c", expected));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

/// Files f0 ... f(length-1), each including the next, in `dir`.
void writeChain(const TempDir& dir, int length) {
  for (int i = 0; i < length; ++i) {
    writeFile(dir.file("f" + std::to_string(i)), "#include \"f" + std::to_string(i + 1) + "\"\n");
  }
}

std::vector<std::string> chainNamedLastFirst(int length) {
  std::vector<std::string> names;
  for (int i = length - 1; i >= 0; --i) {
    names.push_back("f" + std::to_string(i));
  }
  return names;
}

/// The report of the chain of `length` files named last file first.
std::string chainReportText(int length) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    std::vector<std::string> includes;
    for (int k = i + 1; k <= length; ++k) {
      includes.push_back("f" + std::to_string(k));
    }
    text += section("f" + std::to_string(i), includes);
  }
  return text;
}

/// The report of the chain of `length` files, produced line by line:
/// the section of f0 lists f1 ... f(length), and so on down to f(length-1).
class ChainReport {
 public:
  explicit ChainReport(int length) : length_(length) {}

  /// The next line, or false after the last one.
  bool next(std::string& line) {
    if (section_ == length_) {
      return false;
    }
    if (entry_ == section_) {
      line = "File f" + std::to_string(section_) + " includes: \n";
    } else if (entry_ <= length_) {
      line = "     f" + std::to_string(entry_) + ";\n";
    } else {
      line = "\n";
      ++section_;
      entry_ = section_;
      return true;
    }
    ++entry_;
    return true;
  }

 private:
  int length_;
  int section_ = 0;
  int entry_ = 0;
};

TEST(HostileInputTest, LongIncludeChainNamedLastFirst) {
  // The report is quadratic: 200 million lines for 20,000 files. It is
  // compared as it streams. A Windows command line has room for 4,000.
  const int length = INCDEPS_SANITIZED || kWindows ? 4000 : 20000;
  TempDir dir;
  writeChain(dir, length);
  ChainReport expected(length);
  std::string line;
  std::size_t used = 0;
  bool matches = true;
  RunOptions options;
  options.onOutput = [&](std::string_view chunk) {
    while (matches && !chunk.empty()) {
      if (used == line.size()) {
        matches = expected.next(line);  // more output than expected fails
        used = 0;
        continue;
      }
      const std::size_t size = std::min(chunk.size(), line.size() - used);
      matches = chunk.substr(0, size) == std::string_view(line).substr(used, size);
      chunk.remove_prefix(size);
      used += size;
    }
  };
  const RunResult run = runIncdeps(chainNamedLastFirst(length), dir.path(), options);
  EXPECT_TRUE(matches);
  EXPECT_EQ(used, line.size());
  EXPECT_FALSE(expected.next(line)) << "the report ends early";
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
}

TEST(HostileInputTest, MemoryLimits) {
  if (INCDEPS_SANITIZED) {
    GTEST_SKIP() << "sanitizers reserve more address space than the limits";
  }
  if (!kCanLimitAddressSpace) {
    GTEST_SKIP() << "no address-space limits on this system (a POSIX facility, not enforced on macOS)";
  }
  TempDir dir;
  // 1,500,000 distinct names of 40 bytes: the report lists them all, so any
  // reader must keep 60 MB of names, which cannot fit in 32 MB.
  constexpr std::size_t kNames = 1500000;
  std::string many;
  many.reserve(kNames * 52);
  char line[64];
  for (std::size_t i = 0; i < kNames; ++i) {
    many.append(line, static_cast<std::size_t>(std::snprintf(line, sizeof line, "#include \"%040zu\"\n", i)));
  }
  writeFile(dir.file("many.c"), many);
  many = std::string();
  RunOptions tight;
  tight.addressSpaceLimit = std::uint64_t{32} << 20;
  const RunResult failed = runIncdeps({"many.c"}, dir.path(), tight);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "incdeps: out of memory\n");
  EXPECT_EQ(failed.status, 2);
  writeChain(dir, 1000);
  // The first thousand files fit, with the exact report.
  const RunResult fitted = runIncdeps(chainNamedLastFirst(1000), dir.path(), tight);
  EXPECT_EQ(fitted.out, chainReportText(1000));
  EXPECT_EQ(fitted.status, 0);
}

#ifndef _WIN32  // address-space limits and the signals of a failed exec are POSIX
TEST(HostileInputTest, EveryAddressSpaceLimitAtWhichTheProgramStarts) {
  // Under the tightest limits the loader cannot map the program or the C++
  // runtime gets no room for the exceptions it throws when memory runs out;
  // a little more and the run fails at any one of its allocations. At every
  // limit the run either does not start (the loader's or the exec's status
  // 127), or gives the whole report, or says that memory ran out after a
  // part of it. The limits are found by a search, since they move with the
  // size of the program and its libraries.
  if (INCDEPS_SANITIZED) {
    GTEST_SKIP() << "sanitizers reserve more address space than the limits";
  }
  if (!kCanLimitAddressSpace) {
    GTEST_SKIP() << "no address-space limits on this system (a POSIX facility, not enforced on macOS)";
  }
  constexpr int kLength = 300;
  constexpr std::uint64_t kPage = 4096;
  TempDir dir;
  writeChain(dir, kLength);
  const std::vector<std::string> args = chainNamedLastFirst(kLength);
  const std::string report = chainReportText(kLength);
  auto runUnder = [&](std::uint64_t limit) {
    RunOptions options;
    options.addressSpaceLimit = limit;
    return runIncdeps(args, dir.path(), options);
  };
  // Below some limit the kernel cannot map the program and kills it in its
  // exec, before it writes a byte; above that the loader may still fail to
  // map a library (status 127).
  auto started = [](const RunResult& run) {
    const bool killedInExec =
        (run.status == 128 + SIGSEGV || run.status == 128 + SIGKILL) && run.out.empty() && run.err.empty();
    return run.status != 127 && !killedInExec;
  };
  auto whole = [&](const RunResult& run) { return run.status == 0 && run.out == report && run.err.empty(); };
  // The least limit, to a page, at which `holds` holds, between one where it
  // does not and one where it does.
  auto least = [&](std::uint64_t low, std::uint64_t high, auto holds) {
    while (high - low > kPage) {
      const std::uint64_t middle = (low + high) / 2 / kPage * kPage;
      (holds(runUnder(middle)) ? high : low) = middle;
    }
    return high;
  };
  constexpr std::uint64_t kAmple = std::uint64_t{1} << 30;
  ASSERT_TRUE(whole(runUnder(kAmple)));
  std::uint64_t tooLow = kAmple / 2;
  while (started(runUnder(tooLow))) {
    tooLow /= 2;
  }
  const std::uint64_t start = least(tooLow, 2 * tooLow, started);
  const std::uint64_t fits = least(start, kAmple, whole);
  // Every page for the first MiB past the start, where the runtime's own
  // needs come to be met one by one, then a stride of an odd number of
  // pages, so that the limits fall at every offset of the program's blocks,
  // to a MiB past the least limit with the whole report.
  std::vector<std::uint64_t> limits;
  for (std::uint64_t limit = start - 64 * kPage; limit < start + (1 << 20); limit += kPage) {
    limits.push_back(limit);
  }
  for (std::uint64_t limit = start + (1 << 20); limit < fits + (1 << 20); limit += 13 * kPage) {
    limits.push_back(limit);
  }
  int reported = 0;
  for (const std::uint64_t limit : limits) {
    const RunResult run = runUnder(limit);
    if (run.status == 127) {
      EXPECT_EQ(run.out, "") << limit;
      continue;
    }
    if (run.status == 2) {
      ++reported;
      EXPECT_EQ(run.err, "incdeps: out of memory\n") << limit;
      EXPECT_EQ(run.out, report.substr(0, run.out.size())) << limit << ": not a part of the report";
    } else {
      EXPECT_TRUE(whole(run)) << limit << ": status " << run.status << ", " << run.err;
    }
  }
  // The search found the limits where memory runs out.
  EXPECT_GT(reported, 0);
}
#endif

TEST(HostileInputTest, ClosedPipeEndsQuietly) {
  TempDir dir;
  writeFile(dir.file("a.h"), "#include <b.h>\n");
  RunOptions options;
  options.closedPipe = true;
  const RunResult run = runIncdeps({"a.h"}, dir.path(), options);
  EXPECT_EQ(run.err, "");
#ifdef _WIN32
  EXPECT_EQ(run.status, 2);  // no signals: the failed write ends the run
#else
  EXPECT_EQ(run.status, 128 + SIGPIPE);
#endif
}

TEST(HostileInputTest, ManyArgumentsAndOddNames) {
  TempDir dir;
  std::vector<std::string> odd = {"my file.h", "-x.h", "--help", "\xff\xfe.h", "tab\tname.h", "semi;colon.h"};
  if (kWindows) {
    odd.erase(odd.begin() + 4);  // no Windows file name holds a tab
  }
  for (const auto& name : odd) {
    writeFile(dir.file(name), "#include \"" + name + ".inc\"\n");
  }
  writeFile(dir.file("main.c"), "#include \"my file.h\"\n#include \"-x.h\"\n#include \"\xff\xfe.h\"\n");
  // A Windows command line holds at most 32,767 characters.
  const int repeats = kWindows ? 1000 : 2000;
  std::vector<std::string> args;
  for (int i = 0; i < repeats * 3 / 2; ++i) {
    args.push_back("main.c");
  }
  args.insert(args.end(), odd.begin(), odd.end());
  for (int i = 0; i < repeats; ++i) {
    args.push_back("missing" + std::to_string(i % 3) + ".h");
  }
  const RunResult run = runIncdeps(args, dir.path());
  std::string expected;
  for (int i = 0; i < repeats; ++i) {
    expected += cannotOpen("missing" + std::to_string(i % 3) + ".h");
  }
  expected +=
      section("main.c", {"my file.h", "-x.h", "\xff\xfe.h", "my file.h.inc", "-x.h.inc", "\xff\xfe.h.inc"});
  expected += section("my file.h", {"my file.h.inc"});
  expected += section("-x.h", {"-x.h.inc"});
  expected += section("\xff\xfe.h", {"\xff\xfe.h.inc"});
  for (const auto& name : odd) {
    if (name == "--help" || name == "tab\tname.h" || name == "semi;colon.h") {
      expected += section(name, {name + ".inc"});
    }
  }
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.status, 1);  // the missing names
}

TEST(HostileInputTest, NonAsciiNamesAreOpenedAndPrintedAsGiven) {
  // UTF-8 names, in a directory with one too: on Windows these bytes are
  // characters of the ANSI code page, and mean the same file to the test
  // that writes it and to the program that reads it.
  TempDir dir;
  const std::string folder = "r\xc3\xa9pertoire";
  const std::string header = folder + "/\xc3\xa9t\xc3\xa9.h";
  std::filesystem::create_directory(dir.file(folder));
  writeFile(dir.file(header),
            "#include \"\xc3\xbc"
            "ber.h\"\n#include <\xe2\x82\xac.h>\n");
  writeFile(dir.file("main.c"), "#include \"" + header + "\"\n");
  const RunResult run = runIncdeps({"main.c", header, folder + "/\xc3\xa9t\xc3\xa9-missing.h"}, dir.path());
  EXPECT_EQ(run.out, cannotOpen(folder + "/\xc3\xa9t\xc3\xa9-missing.h") +
                         section("main.c", {header,
                                            "\xc3\xbc"
                                            "ber.h",
                                            "\xe2\x82\xac.h"}) +
                         section(header, {"\xc3\xbc"
                                          "ber.h",
                                          "\xe2\x82\xac.h"}));
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 1);
}

}  // namespace
