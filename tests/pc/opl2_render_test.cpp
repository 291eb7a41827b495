// The opl2-render tool: a vector's samples byte for byte, and its errors.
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

// Binary mode keeps every byte as written; a file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct RunResult {
  // Stays -1 unless the shell ran and exited normally, so it matches neither status 0 nor 2.
  int exit_status = -1;
  std::string out;
  std::string err;
};

class Opl2RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's files.
    dir_ = fs::temp_directory_path() / ("opl2_render_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the tool through the shell and waits for it. The single quotes protect spaces in paths,
  // but the argument must not contain a single quote itself. Each run overwrites the previous
  // run's captured output.
  RunResult Run(const std::string& argument) {
    const fs::path out = dir_ / "stdout";
    const fs::path err = dir_ / "stderr";
    const std::string command = std::string("'") + OPL2_RENDER_EXE + "' '" + argument + "' >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    RunResult result;
    if (status != -1 && WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
    result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
  }

  fs::path WriteInput(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // tool opens it.
    std::ofstream(path) << text;
    return path;
  }

  fs::path dir_;
};

TEST_F(Opl2RenderTest, ReproducesAVectorByteForByte) {
  const fs::path vectors = OPL2_VECTORS_DIR;
  const fs::path regs = vectors / "rhythm_all.regs";
  if (!fs::exists(regs)) {
    GTEST_SKIP() << "OPL2 reference vectors not found at " << vectors.string() << "; skipped";
  }
  const RunResult run = Run(regs.string());
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::string expected = ReadFile(vectors / "rhythm_all.pcm");
  ASSERT_EQ(run.out.size(), expected.size());
  // Comparing inside EXPECT_TRUE keeps the raw samples out of the failure message.
  EXPECT_TRUE(run.out == expected) << "output differs from rhythm_all.pcm";
}

TEST_F(Opl2RenderTest, RejectsBadInputWithLineNumberAndStatusTwo) {
  struct Case {
    const char* what;
    const char* text;
    const char* expected_in_message;
  };
  const Case cases[] = {
      {"not three fields", "# test\n0 01 20\n5 b0\n# samples 10\n", ":3:"},
      {"register not hex", "0 01 20\n1 zz 00\n# samples 10\n", ":2:"},
      {"value too wide", "0 01 20\n0 b0 123\n# samples 10\n", ":2:"},
      {"samples out of order", "5 a0 10\n4 b0 20\n# samples 10\n", ":2:"},
      {"no sample count", "0 01 20\n", ":2:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path input = WriteInput("bad.regs", c.text);
    const RunResult run = Run(input.string());
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_NE(run.err.find(input.string() + c.expected_in_message), std::string::npos) << run.err;
    // Valid lines before the bad one must not produce samples either.
    EXPECT_TRUE(run.out.empty());
  }
}

TEST_F(Opl2RenderTest, MissingFileIsStatusTwo) {
  const RunResult run = Run((dir_ / "absent.regs").string());
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_NE(run.err.find("cannot open"), std::string::npos) << run.err;
}

}  // namespace
