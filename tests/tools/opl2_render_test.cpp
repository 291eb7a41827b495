// The opl2-render tool: a vector's samples byte for byte, its count line, its
// output as it renders, and its errors.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// A file that is missing or cannot be opened reads as an empty string, the same as an empty file,
// so a test that needs the difference has to check for the file itself.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RunResult {
  // Stays -1 when the shell could not be started or did not exit normally, so it matches none of
  // the statuses the tests expect.
  int exit_status = -1;
  std::string out;
  std::string err;
};

class Opl2RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side out of each other's files. Within
    // one process the tests run in turn, and TearDown clears the folder between them.
    dir_ = fs::temp_directory_path() / ("opl2_render_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the tool on `argument`; its standard output goes through `output` (a shell
  // redirection or pipe whose result lands in the file "stdout"), the default keeps it all.
  RunResult Run(const std::string& argument, const std::string& output = "") {
    const fs::path out = dir_ / "stdout";
    const fs::path err = dir_ / "stderr";
    const std::string to = output.empty() ? ">'" + out.string() + "'" : output;
    // Each path stands in single quotes, so neither the argument nor the folder may contain one.
    // The stderr redirection comes before `to`: when `to` is a pipe, it still belongs to the tool
    // and not to the reader behind the pipe.
    const std::string command = std::string("'") + OPL2_RENDER_EXE + "' '" + argument + "' 2>'" + err.string() +
                                "' " + to;
    const int status = std::system(command.c_str());
    RunResult result;
    // The status is the shell's, which for a pipeline is that of its last command. After a pipe
    // into head it says nothing about the tool, so the piped tests look at the output instead.
    if (status != -1 && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
  }

  fs::path WriteInput(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    // The stream is a temporary, closed at the end of this statement, so the text is on disk
    // before the tool opens it. An earlier input of the same name is overwritten.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  fs::path dir_;
};

TEST_F(Opl2RenderTest, ReproducesAVectorByteForByte) {
  const fs::path vectors = OPL2_VECTORS_DIR;
  const fs::path regs = vectors / "rhythm_all.regs";
  ASSERT_TRUE(fs::exists(regs)) << "the build unpacks the reference vectors into " << vectors.string();
  const RunResult run = Run(regs.string());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string expected = ReadFile(vectors / "rhythm_all.pcm");
  ASSERT_EQ(run.out.size(), expected.size());
  // Compared inside EXPECT_TRUE so that a mismatch prints the message and not two long runs of
  // binary samples.
  EXPECT_TRUE(run.out == expected) << "output differs from rhythm_all.pcm";
}

// Only a line that is exactly "# samples N" gives the count; a comment that merely
// starts with the word is text.
TEST_F(Opl2RenderTest, OnlyTheExactCountLineGivesTheCount) {
  struct Case {
    const char* what;
    const char* text;
    int exit_status;
    // Two bytes a sample: "# samples 5" gives 10 bytes. A refused input gives 0.
    size_t bytes;
  };
  const Case cases[] = {
      {"comment starting with 'samples'", "# samples with random writes\n0 01 20\n# samples 5\n", 0, 10},
      {"count with CR LF line ends", "0 01 20\r\n# samples 3\r\n", 0, 6},
      {"blanks after the count", "0 01 20\n# samples 5 \t \n", 0, 10},
      {"blanks after the count, CR LF", "0 01 20\r\n# samples 4 \r\n", 0, 8},
      {"words after the count", "0 01 20\n# samples 5 in all\n", 2, 0},
      {"no blank after '#'", "0 01 20\n#samples 5\n", 2, 0},
      {"count not decimal", "0 01 20\n# samples 0x10\n", 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run = Run(WriteInput("count.regs", c.text).string());
    EXPECT_EQ(run.exit_status, c.exit_status) << run.err;
    EXPECT_EQ(run.out.size(), c.bytes);
    if (c.exit_status != 0) {
      EXPECT_NE(run.err.find("missing '# samples N' line"), std::string::npos) << run.err;
    }
  }
}

// "-" reads the stream from standard input, and says so in its messages.
TEST_F(Opl2RenderTest, ADashReadsStandardInput) {
  const fs::path input = WriteInput("piped.regs", "0 01 20\n0 a0 44\n0 b0 32\n# samples 7\n");
  const fs::path out = dir_ / "stdout";
  // A caller that passes its own redirection must also send the output to "stdout" in the folder,
  // since that is the file Run reads back.
  const RunResult run = Run("-", "<'" + input.string() + "' >'" + out.string() + "'");
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out.size(), 14u);
  EXPECT_EQ(run.out, Run(input.string()).out) << "the same samples as from the file";

  const fs::path bad = WriteInput("bad.regs", "0 01 20\nnonsense\n# samples 7\n");
  const RunResult failed = Run("-", "<'" + bad.string() + "' >'" + out.string() + "'");
  EXPECT_EQ(failed.exit_status, 2);
  // rfind from position 0 matches only at the very start, so the message must open with this text.
  // The 2 is the line holding "nonsense".
  EXPECT_EQ(failed.err.rfind("opl2-render: standard input:2: ", 0), 0u) << failed.err;
}

// Samples go out as they are made: a count far beyond memory still starts at once,
// and the reader decides how much it wants.
TEST_F(Opl2RenderTest, WritesAsItRendersWhateverTheCount) {
  const fs::path input = WriteInput("long.regs", "0 01 20\n0 a0 44\n0 b0 32\n# samples 1000000000000\n");
  const fs::path out = dir_ / "stdout";
  // The full output would be 2 TB. head leaves after 300,000 bytes, which is 150,000 samples, and
  // that ends the run.
  const RunResult run = Run(input.string(), "| head -c 300000 >'" + out.string() + "'");
  EXPECT_EQ(run.out.size(), 300000u) << run.err;
  EXPECT_EQ(run.err.find("bad_alloc"), std::string::npos) << run.err;
}

TEST_F(Opl2RenderTest, ACountBeyondWhatAFileCanHoldIsRefused) {
  // The first count is 2^62, one past the limit. The second is 2^64, which would wrap to 0 in 64
  // bits, and the third is wider still. At two bytes a sample, the limit of 2^62 - 1 comes to 2^63
  // - 2 bytes, which still fits a signed 64-bit size.
  for (const char* count : {"4611686018427387904", "18446744073709551616", "99999999999999999999999"}) {
    SCOPED_TRACE(count);
    const RunResult run = Run(WriteInput("huge.regs", std::string("0 01 20\n# samples ") + count + "\n").string());
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find(":2: sample count '" + std::string(count) + "' is too large (at most 4611686018427387903)"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(run.out.empty());
  }
  // The limit itself is accepted: rendering starts, and head takes the first five samples.
  const RunResult largest = Run(WriteInput("largest.regs", "0 01 20\n# samples 4611686018427387903\n").string(),
                                "| head -c 10 >'" + (dir_ / "stdout").string() + "'");
  EXPECT_EQ(largest.out.size(), 10u) << largest.err;
}

TEST_F(Opl2RenderTest, RejectsBadInputWithLineNumberAndStatusTwo) {
  struct Case {
    const char* what;
    const char* text;
    const char* expected_in_message;
  };
  // Line numbers start at 1 and count comment lines too. A missing count is reported one past the
  // last line: the one-line input gives ":2:".
  const Case cases[] = {
      {"not three fields", "# test\n0 01 20\n5 b0\n# samples 10\n", ":3: expected 'SAMPLE REG VALUE', got '5 b0'"},
      {"register not hex", "0 01 20\n1 zz 00\n# samples 10\n", ":2: register 'zz' is not a hex byte"},
      {"value too wide", "0 01 20\n0 b0 123\n# samples 10\n", ":2: value '123' is not a hex byte"},
      {"samples out of order", "5 a0 10\n4 b0 20\n# samples 10\n", ":2: sample index '4' is before"},
      {"no sample count", "0 01 20\n", ":2: missing '# samples N' line"},
      {"write after the count", "0 01 20\n# samples 10\n5 b0 20\n", ":3: write after the '# samples' line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path input = WriteInput("bad.regs", c.text);
    const RunResult run = Run(input.string());
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find(input.string() + c.expected_in_message), std::string::npos) << run.err;
    // Nothing may be written even when the error sits on the last line, as with the write after
    // the count.
    EXPECT_TRUE(run.out.empty());
  }
}

// What the input holds reaches the terminal only as printable text, and at most 60
// characters of it.
TEST_F(Opl2RenderTest, ABadLineIsQuotedPrintableAndCut) {
  struct Case {
    const char* what;
    std::string line;
    std::string quoted;
  };
  const std::string long_line = std::string(100'000, 'x');
  // Each unprintable byte becomes one '?', and "..." follows the closing quote only when text was
  // cut. The last case is 58 + 2 = 60 characters, so its quote is followed directly by the line
  // end.
  const Case cases[] = {
      {"a 100 KB line", long_line, "got '" + std::string(60, 'x') + "'..."},
      {"a 100 KB field", "1 " + long_line + " 00", "register '" + std::string(60, 'x') + "'..."},
      {"escape sequences and bytes", "\x1b[2J\x01\xff 01 20 \x07", "got '?[2J?? 01 20 ?'"},
      {"exactly 60 characters", std::string(58, 'y') + " z", "got '" + std::string(58, 'y') + " z'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult run = Run(WriteInput("junk.regs", "0 01 20\n" + c.line + "\n# samples 10\n").string());
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find(c.quoted), std::string::npos) << run.err.substr(0, 300);
    EXPECT_LT(run.err.size(), 200u);
    // Byte 0xFF fails this check whether char is signed (-1, below 0x20) or unsigned (255, above
    // 0x7E).
    for (char ch : run.err) EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch <= 0x7E)) << static_cast<int>(ch);
  }
}

TEST_F(Opl2RenderTest, AFolderOrAMissingFileIsNamedAndStatusTwo) {
  const RunResult folder = Run(dir_.string());
  EXPECT_EQ(folder.exit_status, 2);
  EXPECT_NE(folder.err.find(dir_.string() + " is a folder"), std::string::npos) << folder.err;
  const RunResult missing = Run((dir_ / "absent.regs").string());
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_NE(missing.err.find("cannot open " + (dir_ / "absent.regs").string() + ": No such file"),
            std::string::npos)
      << missing.err;
}

// A full disk is status 1 with the system's reason, and the usage text says so.
TEST_F(Opl2RenderTest, AWriteFailureIsStatusOneAsTheUsageSays) {
  // On Linux, writes to /dev/full fail with "no space left", which stands in for a full disk. No
  // "stdout" file is made here, so run.out is empty.
  const RunResult run = Run(WriteInput("ok.regs", "0 01 20\n# samples 100000\n").string(), ">/dev/full");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.err.find("cannot write to standard output: No space left on device"), std::string::npos) << run.err;
  const RunResult help = Run("--help");
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_NE(help.out.find("Exit status: 0 done, 1 error writing the output, 2 "), std::string::npos) << help.out;
}

}  // namespace
