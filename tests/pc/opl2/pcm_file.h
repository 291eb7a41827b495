// Reading a reference vector's samples: signed 16-bit little-endian mono, no header.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

namespace pc {

inline std::vector<int16_t> ReadPcm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<int16_t> samples;
  unsigned char pair[2];
  while (in.read(reinterpret_cast<char*>(pair), 2)) {
    samples.push_back(static_cast<int16_t>(static_cast<uint16_t>(pair[0] | (pair[1] << 8))));
  }
  return samples;
}

}  // namespace pc
