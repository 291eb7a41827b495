// Checks on the files a run is asked to write, made before anything is written: two
// options naming one file, and the frames of an earlier run in the frames folder.
#pragma once

#include <string>
#include <vector>

namespace host {

struct NamedOutput {
  std::string option;  // "--wav"
  std::string path;    // empty: not asked for
};

// The message for the first two outputs that name the same file, through whatever path
// or link, or a file among the frames; empty when every output has a file of its own.
std::string FindSharedFile(const std::vector<NamedOutput>& files, const NamedOutput& frames_dir);

// The names the frames are written under: frame_ and six or more digits, .png.
std::string FrameFileName(int64_t index);
bool IsFrameFileName(const std::string& name);

// Creates the folder if need be and removes the frame files an earlier run left there
// (those names only). On failure `error` says why.
bool PrepareFramesFolder(const std::string& dir, std::string& error);

}  // namespace host
