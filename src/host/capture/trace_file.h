// The trace written to a file, a pipe, a FIFO or a terminal, one line per event.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "host/capture/output_file.h"
#include "pc/trace.h"

namespace host {

class FileTrace : public pc::Trace {
 public:
  FileTrace() = default;
  ~FileTrace() override;
  FileTrace(const FileTrace&) = delete;
  FileTrace& operator=(const FileTrace&) = delete;

  bool Open(const std::string& path, const GiveUp& give_up = {});
  bool Close();
  // The system's reason for the first failure, empty while all is well.
  const std::string& Error() const { return error_; }

 protected:
  void Emit(std::string_view line) override;

 private:
  void Fail();
  FILE* file_ = nullptr;
  std::vector<char> buffer_;
  std::string error_;
};

}  // namespace host
