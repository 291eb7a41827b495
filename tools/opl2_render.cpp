// opl2-render FILE.regs: renders an OPL2 register stream through the chip and
// writes the samples to standard output as signed 16-bit little-endian mono at
// 49,716 Hz. Exit status 0 on success, 2 on a usage error, an unreadable file
// or malformed input (reported with its line number on standard error).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "pc/opl2.h"
#include "pc/opl2_stream.h"

namespace {

constexpr int kExitBadInput = 2;

void PrintUsage(std::FILE* to) {
  std::fprintf(to,
               "usage: opl2-render FILE.regs\n"
               "Renders the OPL2 register stream FILE.regs (lines 'SAMPLE REG VALUE', sample in\n"
               "decimal, register and value in hex, ending with '# samples N') and writes the N\n"
               "samples to standard output: signed 16-bit little-endian mono, 49716 Hz, no header.\n"
               "The chip starts from its power-on state; the output converter stage is off.\n"
               "Exit status: 0 done, 2 usage error, unreadable file or malformed line.\n");
}

bool WriteLittleEndian(const std::vector<int16_t>& samples) {
  std::vector<unsigned char> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const uint16_t v = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<unsigned char>(v & 0xFF);
    bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
  }
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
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
  const std::string path = argv[1];
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "opl2-render: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
    return kExitBadInput;
  }
  pc::Opl2Stream stream;
  pc::Opl2StreamError error;
  if (!pc::ParseOpl2Stream(in, &stream, &error)) {
    std::fprintf(stderr, "opl2-render: %s:%zu: %s\n", path.c_str(), error.line, error.message.c_str());
    return kExitBadInput;
  }
  if (in.bad()) {
    std::fprintf(stderr, "opl2-render: cannot read %s\n", path.c_str());
    return kExitBadInput;
  }
  pc::Opl2 chip;
  const std::vector<int16_t> samples = pc::RenderOpl2Stream(stream, chip);
  if (!WriteLittleEndian(samples)) {
    std::fprintf(stderr, "opl2-render: error writing to standard output\n");
    return 1;
  }
  return 0;
}
