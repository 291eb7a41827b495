// vgm-unroll FILE.vgm [LOOPS]: reads a YM3812 VGM log and writes it as an OPL2 register
// stream (the text opl2-render reads) with its loop played LOOPS times (default 2), as a
// VGM player plays it. Exit status 0 on success, 1 when the output cannot be written, 2
// on a usage error or a file that is not such a log.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/vgm_unroll.h"

namespace {

constexpr int kExitWriteFailed = 1;
constexpr int kExitBadInput = 2;
constexpr int kMostLoops = 1000;

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: vgm-unroll FILE.vgm [LOOPS]\n"
               "Writes the YM3812 writes of FILE.vgm to standard output as an OPL2 register\n"
               "stream for opl2-render, its loop played LOOPS times (1 to 1000, default 2).\n"
               "Exit status: 0 done, 1 error writing the output, 2 usage error or a file that\n"
               "is not such a log.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return 0;
  }
  int loops = 2;
  if (argc == 3) {
    char* end = nullptr;
    const long n = std::strtol(argv[2], &end, 10);
    if (*argv[2] == '\0' || *end != '\0' || n < 1 || n > kMostLoops) {
      PrintUsage(stderr);
      return kExitBadInput;
    }
    loops = static_cast<int>(n);
  }
  if (argc != 2 && argc != 3) {
    PrintUsage(stderr);
    return kExitBadInput;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "vgm-unroll: cannot open %s: %s\n", argv[1], std::strerror(errno));
    return kExitBadInput;
  }
  const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  tools::VgmLog log;
  std::string error;
  if (in.bad() || !tools::ReadVgmLog(file, log, error)) {
    std::fprintf(stderr, "vgm-unroll: %s: %s\n", argv[1], in.bad() ? "cannot read it" : error.c_str());
    return kExitBadInput;
  }
  const tools::Opl2Stream stream = tools::UnrollVgm(log, loops);
  for (const tools::Opl2StreamWrite& w : stream.writes) {
    std::printf("%llu %02x %02x\n", static_cast<unsigned long long>(w.sample), w.reg, w.value);
  }
  std::printf("# samples %llu\n", static_cast<unsigned long long>(stream.sample_count));
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fprintf(stderr, "vgm-unroll: cannot write to standard output: %s\n", std::strerror(errno));
    return kExitWriteFailed;
  }
  return 0;
}
