/*
 * Decides whether the outputs of a run get in each other's way and readies the frames folder.
 * FindSharedFile compares files by Identity and uses IsFrameFileName to tell which names the
 * frames could take; PrepareFramesFolder uses the same test to choose what to delete, so
 * FrameFileName and IsFrameFileName must agree.
 */
#include "host/run/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace host {

namespace {

namespace fs = std::filesystem;

// What tells two names of one file apart from two files: the device and inode where the
// file exists (links, other paths), else the path with its existing part resolved.
std::string Identity(const std::string& path) {
  struct stat st {};
  // stat follows links, so a symbolic link and its target get one identity.
  if (stat(path.c_str(), &st) == 0) {
    return "inode " + std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  std::error_code ec;
  const fs::path resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  // The word in front keeps a path from ever equalling an inode key.
  return "path " + (ec ? path : resolved.lexically_normal().string());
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

std::string FindSharedFile(const std::vector<NamedOutput>& files, const NamedOutput& frames_dir) {
  std::vector<std::string> ids(files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].path.empty()) continue;
    ids[i] = Identity(files[i].path);
    for (size_t j = 0; j < i; ++j) {
      if (!files[j].path.empty() && ids[j] == ids[i]) {
        return files[j].option + " and " + files[i].option + " name the same file (" + files[j].path + ", " +
               files[i].path + "); give each its own";
      }
    }
  }
  if (frames_dir.path.empty()) return {};
  const std::string dir_id = Identity(frames_dir.path);
  for (size_t i = 0; i < files.size(); ++i) {
    if (files[i].path.empty()) continue;
    const fs::path path(files[i].path);
    // A bare file name lies in the current folder.
    const std::string parent = path.has_parent_path() ? path.parent_path().string() : ".";
    // With --frames out, the file out/frame_000001.png clashes, while out/sound.wav is fine.
    if (ids[i] == dir_id || (IsFrameFileName(path.filename().string()) && Identity(parent) == dir_id)) {
      return frames_dir.option + " and " + files[i].option + " name the same file (" + files[i].path +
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
