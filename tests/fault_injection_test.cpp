// Reads and writes that fail part way, and reads and writes that are short,
// at every place where the reader's and the output's buffers turn over: the
// bytes that arrived before an error count, the error is named once, and
// nothing is lost or examined twice.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "fake_platform.h"
#include "include_graph.h"
#include "output.h"
#include "run_support.h"
#include "scan_support.h"
#include "shell_support.h"
#include "source_file.h"

namespace {

constexpr std::size_t kBlock = std::size_t{1} << 18;  // the reader's read length
constexpr std::size_t kOutputBuffer = std::size_t{1} << 20;

/// A file of about three read blocks whose lines all differ in name and in
/// length, so that a byte lost, repeated or shifted makes a name that is not
/// in the file, or drops one that is. Some lines are longer than a piece.
std::string linesOfDistinctNames() {
  std::string text;
  for (int i = 0; text.size() < 3 * kBlock + 5000; ++i) {
    if (i % 97 == 0) {
      text +=
          "#include \"" + std::string(static_cast<std::size_t>(SourceFile::kPieceLength) + 50, 'x') + "\"\n";
    }
    text +=
        "#include \"h" + std::to_string(i) + std::string(static_cast<std::size_t>(i % 13), 'q') + ".h\"\n";
  }
  return text;
}

const std::string& sample() {
  static const std::string text = linesOfDistinctNames();
  return text;
}

/// Where the buffers turn over: piece and block ends, and the two ends.
std::vector<std::size_t> boundaries(std::size_t size) {
  std::vector<std::size_t> places = {0, 1, 2, 4093, 4094, 4095, 4096, 4097};
  for (std::size_t end : {kBlock / 2, kBlock, 2 * kBlock, 3 * kBlock}) {
    for (std::size_t at : {end - 4097, end - 4096, end - 1, end, end + 1, end + 4095, end + 4097}) {
      places.push_back(at);
    }
  }
  places.push_back(size - 1);
  places.push_back(size);
  return places;
}

std::string errorLine() { return "incdeps: error reading f.c: " + platform::errorText(kFakeError) + "\n"; }

TEST(FaultInjectionTest, AReadThatFailsKeepsWhatCameBefore) {
  const std::string& text = sample();
  // 0: a regular file fills every read; the others return less than asked,
  // as pipes and terminals do.
  for (std::size_t chunk : {std::size_t{0}, std::size_t{65536}, std::size_t{4095}, std::size_t{1000}}) {
    for (std::size_t failAt : boundaries(text.size())) {
      SCOPED_TRACE("chunk " + std::to_string(chunk) + ", failing after " + std::to_string(failAt));
      FakeFile prefix;
      prefix.bytes = text.substr(0, failAt);
      FakeFile failing;
      failing.bytes = text;
      failing.chunk = chunk;
      failing.failAfter = failAt;
      std::string errors;
      EXPECT_EQ(reportOfFakeFile(failing, &errors), reportOfFakeFile(prefix));
      // Even at the end of the bytes: the reader cannot know that no more would have come.
      EXPECT_EQ(errors, errorLine());
    }
  }
}

TEST(FaultInjectionTest, ShortReadsLoseNothing) {
  const std::string& text = sample();
  FakeFile whole;
  whole.bytes = text;
  const std::string expected = reportOfFakeFile(whole);
  ASSERT_NE(expected.find("h4000q"), std::string::npos);
  for (std::size_t chunk :
       {std::size_t{1}, std::size_t{7}, std::size_t{4094}, std::size_t{4097}, kBlock - 1, kBlock + 1}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    FakeFile shortReads = whole;
    shortReads.chunk = chunk;
    std::string errors;
    EXPECT_EQ(reportOfFakeFile(shortReads, &errors), expected);
    EXPECT_EQ(errors, "");
  }
}

TEST(FaultInjectionTest, NothingCarriesOverToTheNextFile) {
  FakeFileSystem files;
  FakeFile failing;
  failing.bytes = sample();
  failing.failAfter = kBlock + 10;  // in the middle of a line
  files.add("bad.c", failing);
  FakeFile good;
  good.bytes = "#include \"one.h\"\nno newline at the end #include \"x.h\"\n#include <two.h>";
  files.add("good.c", good);

  IncludeGraph graph;
  std::string report;
  Output out(report);
  FakeChannel errors;
  SourceFile reader(graph, out, files, errors);
  reader.open("bad.c");
  reader.scan();
  EXPECT_FALSE(reader.readToEnd());
  reader.close();
  reader.open("missing.c");
  reader.scan();
  EXPECT_FALSE(reader.readToEnd());
  reader.close();
  reader.open("good.c");
  reader.scan();
  EXPECT_TRUE(reader.readToEnd());
  EXPECT_EQ(reader.fileName(), "good.c");
  reader.close();
  graph.printReport(out);
  out.flush();

  EXPECT_EQ(errors.written, "incdeps: error reading bad.c: " + platform::errorText(kFakeError) + "\n");
  const std::string goodSection = "File good.c includes: \n     one.h;\n     two.h;\n\n";
  ASSERT_GE(report.size(), goodSection.size());
  EXPECT_NE(report.find("Error opening file missing.c\nCan't parse file missing.c\n"), std::string::npos);
  EXPECT_NE(report.find(goodSection), std::string::npos) << report.substr(0, 300);
}

TEST(FaultInjectionTest, ADirectoryIsANameThatDidNotOpenHoweverTheSystemTellsIt) {
  // Told when it is opened, or only by its first read: either way both
  // lines come in its turn, the read error is not named, and it has no
  // section.
  FakeFile refused;
  refused.directory = true;
  FakeFile opens;
  opens.directoryThatOpens = true;
  FakeFile plain;
  plain.bytes = "#include \"x.h\"\n";
  FakeFile before;
  before.bytes = "#include \"d\"\n#include \"b.c\"\n";
  FakeFile after;
  after.bytes = "#include <y.h>\n";
  const struct {
    const char* what;
    FakeFile directory;
  } cases[] = {{"refused", refused}, {"opens", opens}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FakeFileSystem files;
    files.add("a.c", before);
    files.add("d", c.directory);
    files.add("b.c", after);
    files.add("plain.c", plain);
    FakeChannel errors;
    std::vector<bool> read;
    const std::string report = reportOfFiles({"d", "a.c", "d", "b.c", "plain.c", "d"}, files, errors, &read);
    const std::string failed = "Error opening file d\nCan't parse file d\n";
    EXPECT_EQ(report, failed + failed + failed +
                          "File a.c includes: \n     d;\n     b.c;\n     y.h;\n\n"
                          "File b.c includes: \n     y.h;\n\n"
                          "File plain.c includes: \n     x.h;\n\n");
    EXPECT_EQ(read, (std::vector<bool>{false, true, false, true, true, false}));
    EXPECT_EQ(errors.written, "");
    EXPECT_EQ(files.opened, (std::vector<std::string>{"d", "a.c", "d", "b.c", "plain.c", "d"}));
  }
}

#ifndef _WIN32
TEST(FaultInjectionTest, APipeGivesTheReportOfTheFile) {
  // A real pipe returns what the writer has written so far, not whole blocks.
  TempDir dir;
  writeFile(dir.file("f.c"), sample());
  const RunResult direct = runIncdeps({"f.c"}, dir.path().string());
  const ShellRun run = runScript(dir.path().string(), "cat f.c | incdeps /dev/stdin");
  ASSERT_EQ(run.status, 0) << run.err;
  std::string piped = run.out;
  const std::string header = "File /dev/stdin includes: ";
  ASSERT_EQ(piped.compare(0, header.size(), header), 0);
  piped.replace(0, header.size(), "File f.c includes: ");
  EXPECT_EQ(piped, direct.out);
  EXPECT_EQ(direct.status, 0);
}

TEST(FaultInjectionTest, AFifoAmongTheNamesIsOpenedOnlyInItsTurn) {
  // A writer waits for the FIFO's reader. Were the FIFO opened early and
  // closed again, the writer would go on, find no reader and fail, and the
  // run would then wait for a writer that never comes.
  TempDir dir;
  TempDir elsewhere;  // the FIFO's times change as it is written
  writeFile(dir.file("a.c"), "#include \"a.h\"\n");
  writeFile(dir.file("b.c"), "#include \"b.h\"\n");
  const std::string fifo = elsewhere.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&fifo] {
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) {
      const std::string_view text = "#include \"from-fifo.h\"\n";
      EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
      ::close(fd);
    }
  });
  std::vector<std::string> names = {"a.c"};
  for (int i = 0; i < 200; ++i) {
    names.push_back("b.c");
  }
  names.push_back(fifo);
  const RunResult run = runIncdeps(names, dir.path().string());
  // Should the run not have opened it, let the writer go.
  ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
  writer.join();
  EXPECT_EQ(run.out, "File a.c includes: \n     a.h;\n\nFile b.c includes: \n     b.h;\n\nFile " + fifo +
                         " includes: \n     from-fifo.h;\n\n");
  EXPECT_EQ(run.status, 0);
}
#endif

/// What an Output hands its channel for a sequence of writes of many lengths,
/// some longer than its buffer.
std::string writeMixedLengths(Output& out) {
  std::string all;
  std::size_t length = 1;
  for (int i = 0; all.size() < 3 * kOutputBuffer + 12345; ++i) {
    std::string bytes(length, static_cast<char>('a' + i % 26));
    bytes.back() = '\n';
    out.write(bytes);
    all += bytes;
    length = length * 3 % 200003 + 1;  // from 1 byte to well past the buffer
    if (i % 50 == 49) {
      const std::string large(kOutputBuffer + 3, 'L');
      out.write(large);
      all += large;
    }
  }
  out.flush();
  return all;
}

TEST(FaultInjectionTest, ShortWritesLoseNothing) {
  for (std::size_t chunk : {std::size_t{0}, std::size_t{1} << 16, kOutputBuffer - 1, std::size_t{4097}}) {
    SCOPED_TRACE("chunk " + std::to_string(chunk));
    FakeChannel channel;
    channel.chunk = chunk;
    Output out(channel);
    const std::string all = writeMixedLengths(out);
    EXPECT_FALSE(out.failed());
    EXPECT_EQ(channel.written.size(), all.size());
    EXPECT_TRUE(channel.written == all);
  }
}

TEST(FaultInjectionTest, AWriteThatFailsIsRememberedAndStopsTheOutput) {
  for (std::size_t chunk : {std::size_t{0}, std::size_t{1} << 16}) {
    for (std::size_t failAt : {std::size_t{0}, std::size_t{1}, kOutputBuffer - 1, kOutputBuffer,
                               kOutputBuffer + 1, 2 * kOutputBuffer + 7}) {
      SCOPED_TRACE("chunk " + std::to_string(chunk) + ", failing after " + std::to_string(failAt));
      FakeChannel channel;
      channel.chunk = chunk;
      channel.failAfter = failAt;
      Output out(channel);
      const std::string all = writeMixedLengths(out);
      EXPECT_TRUE(out.failed());
      EXPECT_EQ(out.error(), kFakeError);
      EXPECT_EQ(channel.written.size(), failAt);
      EXPECT_TRUE(all.compare(0, failAt, channel.written) == 0);
      // One refused write, then silence: the failure is reported once, at the end.
      const std::size_t calls = channel.calls;
      out.write(std::string(kOutputBuffer * 2, 'z'));
      out.flush();
      EXPECT_EQ(channel.calls, calls);
    }
  }
}

TEST(FaultInjectionTest, DiagnosticsSurviveShortWrites) {
  FakeChannel channel;
  channel.chunk = 3;
  const std::string longName(5000, 'n');
  writeDiagnostic(channel, "error reading " + longName + ": it broke");
  writeDiagnostic(channel, "out of memory");
  EXPECT_EQ(channel.written, "incdeps: error reading " + longName + ": it broke\nincdeps: out of memory\n");

  FakeChannel refusing;
  refusing.failAfter = 0;
  writeDiagnostic(refusing, "nobody hears this");
  EXPECT_EQ(refusing.calls, 1U);  // no retrying a channel that refuses
}

}  // namespace
