// opl2-render FILE.regs (or - for standard input): renders an OPL2 register stream through the chip and
// writes the samples to standard output as signed 16-bit little-endian mono at
// 49,716 Hz, as it renders them, so any length runs in the same small memory.
// Exit status 0 on success, 1 when the output cannot be written, 2 on a usage
// error, an unreadable file or malformed input (reported with its line number
// on standard error).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>
#include <string>
#include <system_error>

#include "common/opl2_stream.h"
#include "host/capture/little_endian.h"
#include "pc/opl2/opl2.h"

namespace {

constexpr int kExitWriteFailed = 1;
constexpr int kExitBadInput = 2;

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: opl2-render FILE.regs\n"
               "Renders the OPL2 register stream FILE.regs, or standard input for '-' (lines\n"
               "'SAMPLE REG VALUE', sample in decimal, register and value in hex, ending with\n"
               "the line '# samples N'; other lines starting with '#' are comments) and writes\n"
               "the N samples to standard output as they are made: signed 16-bit little-endian\n"
               "mono, 49716 Hz, no header.\n"
               "The chip starts from its power-on state; the output converter stage is off.\n"
               "Exit status: 0 done, 1 error writing the output, 2 usage error, unreadable\n"
               "file or malformed line.\n");
}

bool WriteLittleEndian(std::span<const int16_t> samples) {
  uint8_t bytes[tools::kOpl2RenderBlock * 2];
  size_t n = 0;
  for (int16_t sample : samples) {
    host::PutLe16(bytes + n, static_cast<uint16_t>(sample));
    n += 2;
  }
  return std::fwrite(bytes, 1, n, stdout) == n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return 0;
  }
  if (argc != 2) {
    PrintUsage(stderr);
    return kExitBadInput;
  }
  // "-" is standard input, as for other tools; a file of that name is "./-".
  const bool from_stdin = std::strcmp(argv[1], "-") == 0;
  const std::string path = from_stdin ? "standard input" : argv[1];
  std::ifstream file;
  if (!from_stdin) {
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored)) {
      std::fprintf(stderr, "opl2-render: %s is a folder, not a register stream file\n", path.c_str());
      return kExitBadInput;
    }
    file.open(path);
    if (!file) {
      std::fprintf(stderr, "opl2-render: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
      return kExitBadInput;
    }
  }
  std::istream& in = from_stdin ? std::cin : file;
  tools::Opl2Stream stream;
  tools::Opl2StreamError error;
  if (!tools::ParseOpl2Stream(in, &stream, &error)) {
    std::fprintf(stderr, "opl2-render: %s:%zu: %s\n", path.c_str(), error.line, error.message.c_str());
    return kExitBadInput;
  }
  if (in.bad()) {
    std::fprintf(stderr, "opl2-render: cannot read %s\n", path.c_str());
    return kExitBadInput;
  }
  pc::Opl2 chip;
  const bool written = tools::RenderOpl2Stream(stream, chip, WriteLittleEndian);
  if (!written || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "opl2-render: cannot write to standard output: %s\n", std::strerror(errno));
    return kExitWriteFailed;
  }
  return 0;
}
