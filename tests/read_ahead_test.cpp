// Read-ahead only hints: whatever the system's read that may not wait
// answers, however few descriptors the run may hold, and whatever happens to
// a name between its hint and its turn, the report, the messages and the
// exit status are those of a run that reads every file in its turn. The
// real program runs with a stand-in for that read (nowait_preload.cpp) that
// makes a warm page cache look like a cold disk, or answers 0 bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "run_support.h"
#include "test_support.h"

namespace {

/// The environment of a run whose reads that may not wait answer as `mode`
/// says: "eagain" or "zero".
std::vector<std::string> nowaitAnswering(const std::string& mode) {
  // The sanitizers' runtime wants to be loaded first; the stand-in needs none.
  const char* asan = std::getenv("ASAN_OPTIONS");
  return {"LD_PRELOAD=" INCDEPS_NOWAIT_PRELOAD, "INCDEPS_TEST_NOWAIT=" + mode,
          std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") +
              "verify_asan_link_order=0"};
}

std::string numbered(const char* format, int i) {
  char name[64];
  std::snprintf(name, sizeof name, format, i);
  return name;
}

/// `count` files, each including a header and the next file, so that every
/// lost include changes many sections.
std::vector<std::string> writeChain(const TempDir& dir, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(numbered("f%03d.c", i));
    writeFile(dir.file(names.back()), "#include \"" + numbered("h%03d.h", i) + "\"\n#include \"" +
                                          numbered("f%03d.c", i + 1) + "\"\n");
  }
  return names;
}

TEST(ReadAheadTest, AnyAnswerOfTheReadThatMayNotWaitGivesTheSameRun) {
  TempDir dir;
  const std::vector<std::string> names = writeChain(dir, 120);
  const RunResult plain = runIncdeps(names, dir.path());
  ASSERT_EQ(plain.status, 0);
  for (const char* mode : {"eagain", "zero"}) {
    SCOPED_TRACE(mode);
    RunOptions options;
    options.environment = nowaitAnswering(mode);
    const RunResult run = runIncdeps(names, dir.path(), options);
    EXPECT_TRUE(run.out == plain.out);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
  }
}

TEST(ReadAheadTest, OnlyWaitsCloseTogetherStartTheFetchingAhead) {
  // A read that may not wait gives up now and then on a warm cache: one in
  // ten, over hundreds of files, is no cold disk, and nothing is asked
  // ahead. Every read waiting is a cold disk. The run stops at a FIFO after
  // 200 files, so that hints, if any are given, are given before it ends.
  TempDir dir;
  TempDir logs;  // outside the tree, which a run must leave as it was
  std::vector<std::string> names = writeChain(dir, 300);
  const std::string fifo = logs.file("gate");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  names.insert(names.begin() + 200, fifo);
  for (const auto& [mode, hinted] : {std::pair{"sparse", false}, std::pair{"eagain", true}}) {
    SCOPED_TRACE(mode);
    const std::string log = logs.file(std::string("hints-") + mode);
    std::thread writer([&] {
      // Lets the run go on as soon as it opens the FIFO: the open for
      // writing waits for the run's open for reading.
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      if (fd >= 0) {
        ::close(fd);
      }
    });
    RunOptions options;
    options.environment = nowaitAnswering(mode);
    options.environment.push_back("INCDEPS_TEST_HINTS=" + log);
    const RunResult run = runIncdeps(names, dir.path(), options);
    ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));  // should the run not have opened it
    writer.join();
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(std::filesystem::exists(log), hinted);
  }
}

TEST(ReadAheadTest, EveryFileOpensInItsTurnUnderALowDescriptorLimit) {
  // The lowest limit under which a run without read-ahead reads every file
  // (what the run inherits and what a sanitizer's runtime holds count too),
  // and a few above it: enough to read one file at a time, too few for the
  // names hinted ahead to be held open.
  TempDir dir;
  const std::vector<std::string> names = writeChain(dir, 300);
  const RunResult plain = runIncdeps(names, dir.path());
  ASSERT_EQ(plain.status, 0);
  std::uint64_t lowest = 4;
  for (;; ++lowest) {
    ASSERT_LT(lowest, 64U) << "no limit below 64 lets a run read its files";
    RunOptions options;
    options.openFileLimit = lowest;
    if (runIncdeps(names, dir.path(), options).status == 0) {
      break;
    }
  }
  for (const std::uint64_t above : {0, 1, 2, 5}) {
    const std::uint64_t limit = lowest + above;
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    RunOptions options;
    options.environment = nowaitAnswering("eagain");
    options.openFileLimit = limit;
    const RunResult run = runIncdeps(names, dir.path(), options);
    EXPECT_TRUE(run.out == plain.out) << run.out.substr(0, 200);
    EXPECT_EQ(run.status, 0);
  }
}

TEST(ReadAheadTest, ANameChangedAfterItsHintIsReadAsItStandsInItsTurn) {
  // The run hints the names after a FIFO while it waits for the FIFO's
  // writer; the writer deletes one of them and replaces another by rename
  // before it lets the run go on.
  TempDir dir;
  TempDir elsewhere;  // changed during the run
  const std::string fifo = elsewhere.file("gate");
  const std::string deleted = elsewhere.file("deleted.h");
  const std::string replaced = elsewhere.file("replaced.h");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  writeFile(deleted, "#include \"old-deleted.h\"\n");
  writeFile(replaced, "#include \"old-replaced.h\"\n");
  writeFile(elsewhere.file("new"), "#include \"new-replaced.h\"\n");
  std::vector<std::string> names;
  std::string sections;
  for (int i = 0; i < 100; ++i) {
    if (i == 20) {
      names.insert(names.end(), {fifo, deleted, replaced});
      sections +=
          "File " + fifo + " includes: \n\nFile " + replaced + " includes: \n     new-replaced.h;\n\n";
    }
    names.push_back(numbered("c%03d.c", i));
    writeFile(dir.file(names.back()), "#include \"" + numbered("a%03d.h", i) + "\"\n");
    sections += "File " + names.back() + " includes: \n     " + numbered("a%03d.h", i) + ";\n\n";
  }
  std::thread writer([&] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);  // returns once the run opened the FIFO
    if (fd >= 0) {
      EXPECT_EQ(::unlink(deleted.c_str()), 0);
      EXPECT_EQ(::rename(elsewhere.file("new").c_str(), replaced.c_str()), 0);
      EXPECT_EQ(::write(fd, "\n", 1), 1);
      ::close(fd);
    }
  });
  RunOptions options;
  options.environment = nowaitAnswering("eagain");
  const RunResult run = runIncdeps(names, dir.path(), options);
  // Should the run not have opened it, let the writer go.
  ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
  writer.join();
  EXPECT_EQ(run.out, "Error opening file " + deleted + "\nCan't parse file " + deleted + "\n" + sections);
  EXPECT_EQ(run.status, 1);
}

/// How many hints a run gave, from the log that the stand-in keeps.
std::size_t hintsIn(const std::string& log) {
  if (!std::filesystem::exists(log)) {
    return 0;
  }
  const std::string text = readAll(log);
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ReadAheadTest, HintsStopOnceTheFilesComeFromMemory) {
  // Always cold, nearly every file is hinted. Cold for the first 60 reads
  // that may not wait and warm from then on, the hints stop soon after the
  // 60th, and the rest of the run reads as a warm one does.
  TempDir dir;
  TempDir logs;
  const std::vector<std::string> names = writeChain(dir, 400);
  const RunResult plain = runIncdeps(names, dir.path());
  ASSERT_EQ(plain.status, 0);
  std::size_t hints[2] = {};
  const char* const modes[2] = {"eagain", "first60"};
  for (int m = 0; m < 2; ++m) {
    SCOPED_TRACE(modes[m]);
    const std::string log = logs.file(std::string("hints-") + modes[m]);
    RunOptions options;
    options.environment = nowaitAnswering(modes[m]);
    options.environment.push_back("INCDEPS_TEST_HINTS=" + log);
    const RunResult run = runIncdeps(names, dir.path(), options);
    EXPECT_TRUE(run.out == plain.out);
    EXPECT_EQ(run.status, 0);
    hints[m] = hintsIn(log);
  }
  EXPECT_GE(hints[0], 380U);
  EXPECT_GT(hints[1], 0U);
  EXPECT_LT(hints[1], 200U);
}

TEST(ReadAheadTest, NamesOfDescriptorsReadTheSameColdAndWarm) {
  // A name that denotes one of the run's own descriptors finds what a warm
  // run finds there, whatever the hints did before its turn.
  TempDir dir;
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) {
    names.push_back(numbered("s%03d.c", i));
    writeFile(dir.file(names.back()), "#include \"" + numbered("h%03d.h", i) + "\"\n");
    names.emplace_back("/dev/fd/3");
    if (i % 2 == 0) {
      names.emplace_back("/proc/self/fd/4");
    }
  }
  const RunResult warm = runIncdeps(names, dir.path());
  for (const char* mode : {"eagain", "zero"}) {
    SCOPED_TRACE(mode);
    RunOptions options;
    options.environment = nowaitAnswering(mode);
    const RunResult run = runIncdeps(names, dir.path(), options);
    EXPECT_TRUE(run.out == warm.out) << run.out.substr(0, 300);
    EXPECT_EQ(run.status, warm.status);
  }
}

TEST(ReadAheadTest, AColdRunNeedsNoMoreAddressSpaceThanAWarmOne) {
  if (!kCanLimitAddressSpace) {
    GTEST_SKIP() << "no address-space limit here";
  }
  // The lowest limit, to 64 KiB, under which a warm run gives its report;
  // the warm run has the stand-in loaded too ("first0" reads every time), so
  // that its room counts on both sides.
  TempDir dir;
  const std::vector<std::string> names = writeChain(dir, 300);
  const RunResult plain = runIncdeps(names, dir.path());
  ASSERT_EQ(plain.status, 0);
  std::uint64_t fails = 0;
  std::uint64_t works = std::uint64_t{1} << 32;
  while (works - fails > (std::uint64_t{64} << 10)) {
    const std::uint64_t middle = fails + (works - fails) / 2;
    RunOptions options;
    options.addressSpaceLimit = middle;
    options.environment = nowaitAnswering("first0");
    (runIncdeps(names, dir.path(), options).status == 0 ? works : fails) = middle;
  }
  // Cold, it gives the same report under that limit and every one up to
  // 16 MiB above, where a thread's stack would have fitted and taken the
  // report's room.
  for (std::uint64_t limit = works; limit <= works + (std::uint64_t{16} << 20);
       limit += std::uint64_t{1} << 20) {
    RunOptions options;
    options.addressSpaceLimit = limit;
    options.environment = nowaitAnswering("eagain");
    const RunResult cold = runIncdeps(names, dir.path(), options);
    EXPECT_TRUE(cold.out == plain.out) << "ulimit -v " << limit / 1024 << ": " << cold.err;
    EXPECT_EQ(cold.status, 0);
  }
}

}  // namespace
