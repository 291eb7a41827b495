/*
 * Collects a log's body in memory and appends it to the file in blocks, behind zero bytes that
 * keep the header's place. Open comes first, and the log must call Flush before Close, which does
 * not write pending bytes itself. One failed write or close marks the file failed for good.
 */
#include "host/capture/chip_log.h"

#include <cerrno>
#include <cstring>

#include "host/capture/output_file.h"

namespace host {

namespace {

constexpr size_t kBlockBytes = 1 << 16;

}  // namespace

LogFile::~LogFile() { Close(); }

bool LogFile::Open(const std::string& path, size_t header_room, std::string& error) {
  file_ = OpenSeekableOutput(path, error);
  if (file_ == nullptr) return false;
  pending_.assign(header_room, 0);
  const bool ok = Flush(error);
  written_ = 0;  // the header's room is not body
  return ok;
}

void LogFile::WriteIfLarge(std::string& error) {
  if (pending_.size() >= kBlockBytes) Flush(error);
}

bool LogFile::Flush(std::string& error) {
  if (failed_ || file_ == nullptr) return false;
  if (std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size()) {
    failed_ = true;
    // The first reason is kept; EIO stands in when errno holds none.
    if (error.empty()) error = std::strerror(errno != 0 ? errno : EIO);
    return false;
  }
  written_ += pending_.size();
  pending_.clear();
  return true;
}

bool LogFile::Close() {
  // A repeated Close, such as the destructor's, only repeats the result.
  if (file_ == nullptr) return !failed_;
  if (std::fclose(file_) != 0) failed_ = true;
  file_ = nullptr;
  return !failed_;
}

}  // namespace host
