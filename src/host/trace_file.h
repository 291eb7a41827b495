// The trace written to a file, one line per event.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "pc/trace.h"

namespace host {

class FileTrace : public pc::Trace {
 public:
  FileTrace() = default;
  ~FileTrace() override;
  FileTrace(const FileTrace&) = delete;
  FileTrace& operator=(const FileTrace&) = delete;

  bool Open(const std::string& path);
  bool Close();

 protected:
  void Emit(std::string_view line) override;

 private:
  FILE* file_ = nullptr;
  std::vector<char> buffer_;
  bool ok_ = true;
};

}  // namespace host
