// Checks on the files a run is asked to write, made before anything is written: two
// options naming one file, an output over an input, and the frames of an earlier run in
// the frames folder.
#pragma once

#include <string>
#include <vector>

#include "host/run/options.h"

namespace host {

struct NamedFile {
  std::string option;  // "--wav"
  std::string path;    // empty: not asked for
};

// Every file the options make the program write (the recorder's temporary files
// included, as they are written and removed beside its output), and every file it reads.
std::vector<NamedFile> OutputFilesOf(const Options& options);
std::vector<NamedFile> InputFilesOf(const Options& options);

// The message for the first two outputs that name the same file, through whatever path
// or link (one whose target does not exist yet too), for an output on an input, or for a
// file among the frames; empty when every output has a file of its own.
std::string FindSharedFile(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs,
                           const NamedFile& frames_dir);

// The names the frames are written under: frame_ and six or more digits, .png.
std::string FrameFileName(int64_t index);
bool IsFrameFileName(const std::string& name);

// Creates the folder if need be and removes the frame files an earlier run left there
// (those names only). On failure `error` says why.
bool PrepareFramesFolder(const std::string& dir, std::string& error);

}  // namespace host
