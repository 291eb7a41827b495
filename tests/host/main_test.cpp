// The program's own answers on standard output (--help, --version): a write that fails
// is an error with its message, never a success.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

TEST(CommandLine, HelpAndVersionOnAFullDiskFail) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string messages =
      (std::filesystem::temp_directory_path() / ("main_test_" + std::to_string(getpid()) + ".err")).string();
  for (const char* option : {"--help", "--version", "-h"}) {
    SCOPED_TRACE(option);
    const std::string command =
        std::string("'") + BBSINTRO_EXE + "' " + option + " >/dev/full 2>'" + messages + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(messages);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("bbsintro: cannot write to standard output: ", 0), 0u) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
  }
  std::filesystem::remove(messages);
  // Written where it can be, the same options succeed.
  EXPECT_EQ(std::system((std::string("'") + BBSINTRO_EXE + "' --help >/dev/null").c_str()), 0);
}

}  // namespace
