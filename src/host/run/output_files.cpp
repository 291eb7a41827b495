#include "host/run/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/board/board.h"
#include "host/capture/video_recorder.h"

namespace host {

namespace {

namespace fs = std::filesystem;

constexpr int kMostLinks = 40;  // as many as the system follows in one path

// The path a name leads to: its folder resolved, then its symbolic links followed as far
// as they go, so that a link to a file not made yet names that file.
fs::path FollowLinks(const std::string& path) {
  std::error_code ec;
  fs::path p = fs::absolute(path, ec);
  if (ec) return fs::path(path);
  for (int hop = 0; hop < kMostLinks; ++hop) {
    p = fs::weakly_canonical(p.parent_path(), ec) / p.filename();
    if (ec || !fs::is_symlink(fs::symlink_status(p, ec))) break;
    const fs::path target = fs::read_symlink(p, ec);
    if (ec) break;
    p = target.is_absolute() ? target : p.parent_path() / target;
  }
  return p.lexically_normal();
}

// What tells two names of one file apart from two files: the device and inode where the
// file exists (links, other paths, /dev/stdout and the pipe or terminal behind it), else
// the path it will be made at.
std::string Identity(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) {
    return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  return "path " + FollowLinks(path).string();
}

std::string SharedMessage(const NamedFile& a, const NamedFile& b) {
  return a.option + " and " + b.option + " name the same file (" + a.path + ", " + b.path + "); give each its own";
}

}  // namespace

std::string FrameFileName(int64_t index) {
  char name[32];
  // At least six digits: 7 gives frame_000007.png, and 1000000 takes seven digits. Any int64_t
  // fits in the 32 bytes.
  std::snprintf(name, sizeof name, "frame_%06lld.png", static_cast<long long>(index));
  return name;
}

bool IsFrameFileName(const std::string& name) {
  constexpr size_t kPrefix = 6;  // "frame_"
  constexpr size_t kSuffix = 4;  // ".png"
  // The length comes first, so that the subtraction of kSuffix cannot wrap below zero.
  if (name.size() < kPrefix + 6 + kSuffix || name.compare(0, kPrefix, "frame_") != 0 ||
      name.compare(name.size() - kSuffix, kSuffix, ".png") != 0) {
    return false;
  }
  for (size_t i = kPrefix; i < name.size() - kSuffix; ++i) {
    if (std::isdigit(static_cast<unsigned char>(name[i])) == 0) return false;
  }
  return true;
}

std::vector<NamedFile> OutputFilesOf(const Options& options) {
  std::vector<NamedFile> files = {{"--trace", options.trace_path}, {"--screen-dump", options.screen_dump_path},
                                  {"--wav", options.wav_path},     {"--record", options.record_path},
                                  {"--vgm", options.vgm_path},     {"--vgm-song", options.vgm_song_path},
                                  {"--dro", options.dro_path},     {"--write-com", options.write_com_path}};
  if (!options.record_path.empty()) {
    for (const std::string& part : VideoRecorder::PartNames(options.record_path)) {
      files.push_back({"--record (its temporary file)", part});
    }
  }
  return files;
}

// Every file the program reads: no output may be one of them.
std::vector<NamedFile> InputFilesOf(const Options& options) {
  return {{"--board", options.board_path}, {"--board's song", options.board ? options.board->song_path : ""}};
}

std::string FindSharedFile(const std::vector<NamedFile>& outputs, const std::vector<NamedFile>& inputs,
                           const NamedFile& frames_dir) {
  std::vector<std::string> ids(outputs.size());
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].path.empty()) continue;
    ids[i] = Identity(outputs[i].path);
    for (size_t j = 0; j < i; ++j) {
      if (!outputs[j].path.empty() && ids[j] == ids[i]) return SharedMessage(outputs[j], outputs[i]);
    }
  }
  for (const NamedFile& input : inputs) {
    if (input.path.empty()) continue;
    const std::string id = Identity(input.path);
    for (size_t i = 0; i < outputs.size(); ++i) {
      if (!outputs[i].path.empty() && ids[i] == id) return SharedMessage(input, outputs[i]);
    }
  }
  if (frames_dir.path.empty()) return {};
  const std::string dir_id = Identity(frames_dir.path);
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (outputs[i].path.empty()) continue;
    const fs::path path(outputs[i].path);
    const std::string parent = path.has_parent_path() ? path.parent_path().string() : ".";
    if (ids[i] == dir_id || (IsFrameFileName(path.filename().string()) && Identity(parent) == dir_id)) {
      return frames_dir.option + " and " + outputs[i].option + " name the same file (" + outputs[i].path +
             " is in the frames' place); give each its own";
    }
  }
  return {};
}

bool PrepareFramesFolder(const std::string& dir, std::string& error) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) {
    error = ec.message();
    return false;
  }
  if (!fs::is_directory(dir, ec)) {
    error = "not a folder";
    return false;
  }
  if (access(dir.c_str(), W_OK) != 0) {
    error = std::strerror(errno);
    return false;
  }
  // An error while stepping ends the loop and is reported after it; type_ec is separate so that a
  // failed type check does not end it.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::directory_entry& entry = *it;
    if (!IsFrameFileName(entry.path().filename().string())) continue;
    std::error_code type_ec;
    if (entry.is_directory(type_ec)) continue;  // a folder of that name is not a stale frame
    if (!fs::remove(entry.path(), type_ec)) {
      error = "cannot remove the earlier frame " + entry.path().string() + ": " + type_ec.message();
      return false;
    }
  }
  if (ec) {
    error = ec.message();
    return false;
  }
  return true;
}

}  // namespace host
