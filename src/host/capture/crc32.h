// CRC-32 as zlib computes it (reflected, polynomial EDB88320h), fed in pieces: the page's
// run report and a board's checksum, where zlib itself is not linked.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

class Crc32 {
 public:
  void Add(const uint8_t* bytes, size_t count);
  uint32_t Value() const { return ~state_; }

 private:
  uint32_t state_ = 0xFFFFFFFFu;
};

}  // namespace host
