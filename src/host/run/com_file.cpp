/*
 * Reports whether a board fits the DOS program, and writes that program to disk. Both functions
 * take a fresh copy of the embedded image, stop if it is empty, and patch it in memory, so a
 * refused seed or board is reported before the output is opened.
 */
#include "host/run/com_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/run/output_files.h"

namespace host {

std::string ComFitSummary(const Board& board) {
  std::vector<uint8_t> image = BuiltComImage();
  if (image.empty()) return "  DOS program: none in this build\n";
  const size_t built = image.size();
  std::string error;
  if (!PatchComBoard(image, board, error)) return "  DOS program: " + error + "\n";
  return "  DOS program: fits, " + std::to_string(image.size()) + " bytes" +
         (image.size() == built ? " (the program as built)" : "") + "\n";
}

std::string WriteComFile(const Options& options) {
  const std::string& path = options.write_com_path;
  const std::string shared =
      FindSharedFile(OutputFilesOf(options), InputFilesOf(options), {"--frames", options.frames_dir});
  // This must come before the open: "wb" empties the file, which could be one of the run's inputs.
  if (!shared.empty()) return shared;
  std::vector<uint8_t> image = BuiltComImage();
  if (image.empty()) return "cannot write the DOS program " + path + ": this build carries none (no 16-bit g++)";
  std::string error;
  if (!PatchComImage(image, options.seed, error) || (options.board && !PatchComBoard(image, *options.board, error))) {
    return "cannot write the DOS program " + path + ": " + error;
  }
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return "cannot write the DOS program " + path + ": " + std::strerror(errno);
  const bool written = std::fwrite(image.data(), 1, image.size(), f) == image.size();
  // fclose may change errno, so the write's own value is kept first.
  const int write_errno = errno;
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed) {
    // A cut-off program is removed, not left.
    std::remove(path.c_str());
    return "cannot write the DOS program " + path + ": " + std::strerror(written ? errno : write_errno);
  }
  return {};
}

}  // namespace host
