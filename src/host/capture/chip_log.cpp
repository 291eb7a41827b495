/*
 * Writes byte blocks in order until one fails, then closes the file either way.
 */
#include "host/capture/chip_log.h"

namespace host {

bool WriteLogFile(FILE*& file, const std::vector<const std::vector<uint8_t>*>& parts, std::string& error) {
  bool ok = true;
  for (const std::vector<uint8_t>* part : parts) {
    ok = ok && std::fwrite(part->data(), 1, part->size(), file) == part->size();
  }
  // fclose stands first so that a failed write cannot skip it.
  ok = std::fclose(file) == 0 && ok;
  file = nullptr;
  if (!ok) error = "writing failed (disk full?)";
  return ok;
}

}  // namespace host
