/*
 * Emit appends a newline to each line and writes through a 1 MiB buffer; a failure stays in ok_
 * until Close returns it.
 */
#include "host/trace_file.h"

namespace host {

FileTrace::~FileTrace() { Close(); }

bool FileTrace::Open(const std::string& path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (file_ == nullptr) return false;
  buffer_.resize(1 << 20);
  // The stream uses buffer_ until fclose, so the vector must not be resized before then.
  std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
  return true;
}

void FileTrace::Emit(std::string_view line) {
  if (file_ == nullptr) return;
  if (std::fwrite(line.data(), 1, line.size(), file_) != line.size() || std::fputc('\n', file_) == EOF) ok_ = false;
}

bool FileTrace::Close() {
  if (file_ == nullptr) return ok_;
  Flush();
  if (std::fclose(file_) != 0) ok_ = false;
  file_ = nullptr;
  return ok_;
}

}  // namespace host
