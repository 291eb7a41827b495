// What --record makes of a file name: by its extension, in any case, an MP4 with video
// and sound or an animated WebP picture; any other name is refused rather than given a
// format it does not say.
#pragma once

#include <cctype>
#include <string_view>

namespace host {

enum class RecordingKind { kVideo, kAnimation, kUnknown };

inline bool EndsWithIgnoringCase(std::string_view text, std::string_view ending) {
  if (text.size() < ending.size()) return false;
  const std::string_view tail = text.substr(text.size() - ending.size());
  for (size_t i = 0; i < ending.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(tail[i])) != ending[i]) return false;
  }
  return true;
}

inline RecordingKind RecordingKindOf(std::string_view path) {
  if (EndsWithIgnoringCase(path, ".webp")) return RecordingKind::kAnimation;
  if (EndsWithIgnoringCase(path, ".mp4")) return RecordingKind::kVideo;
  return RecordingKind::kUnknown;
}

}  // namespace host
