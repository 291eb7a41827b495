#include "host/capture/video_recorder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/capture/recording_kind.h"
#include "pc/clock.h"
#include "pc/opl2/opl2.h"

extern char** environ;

namespace host {

namespace {

constexpr int kPipeBytes = 1 << 20;  // what an unprivileged process may ask for

// ffmpeg reads a name that starts with '-' as an option and one with a colon as a
// protocol; "file:" makes every name a plain file name.
std::string AsFile(const std::string& path) { return "file:" + path; }

// Starts `args` with `stdin_fd` (or /dev/null) as its standard input, /dev/null as its
// standard output and `stderr_fd` as its standard error, in a process group of its own
// so that Ctrl-C in the terminal reaches only bbsintro, which then ends the file
// properly. Returns errno, 0 on success.
int Spawn(const std::vector<std::string>& args, int stdin_fd, int stderr_fd, pid_t& pid) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stdin_fd, STDIN_FILENO);
  else posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  sigaddset(&defaults, SIGXFSZ);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, static_cast<short>(POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                                     POSIX_SPAWN_SETPGROUP));

  const int result = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

// Waits for the child; true when it exited with status 0.
bool WaitSucceeded(pid_t pid) {
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, 0) == pid) break;
    if (errno != EINTR) return false;
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The last line ffmpeg wrote into `fd` (its standard error), cut short, control
// characters as blanks; empty if it wrote nothing.
std::string LastMessage(int fd) {
  if (fd < 0) return {};
  std::string text;
  char buf[4096];
  for (off_t at = 0;;) {
    const ssize_t n = pread(fd, buf, sizeof buf, at);
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    at += n;
    // Only the end matters; a chatty encoder must not fill memory.
    if (text.size() > 2 * sizeof buf) text.erase(0, text.size() - sizeof buf);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  text.erase(0, text.find_last_of('\n') + 1);
  constexpr size_t kLongest = 200;
  if (text.size() > kLongest) text = text.substr(0, kLongest) + "...";
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return text;
}

std::string SpawnError(int error) {
  if (error == ENOENT) {
    return std::string("--record needs the ") + kFfmpegProgram +
           " program, which was not found (install it, for example the Debian package ffmpeg)";
  }
  return std::string("cannot start ") + kFfmpegProgram + ": " + std::strerror(error);
}

}  // namespace

void XrgbToYuv420(const uint32_t* pixels, Size size, Rect area, uint8_t* yuv) {
  const size_t w = static_cast<size_t>(size.width);
  const size_t h = static_cast<size_t>(size.height);
  uint8_t* y_plane = yuv;
  uint8_t* u_plane = y_plane + w * h;
  uint8_t* v_plane = u_plane + (w / 2) * (h / 2);
  const int x0 = std::max(0, area.x) & ~1;
  const int y0 = std::max(0, area.y) & ~1;
  const int x1 = std::min(size.width, (area.x + area.width + 1) & ~1);
  const int y1 = std::min(size.height, (area.y + area.height + 1) & ~1);
  auto r = [](uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); };
  auto g = [](uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); };
  auto b = [](uint32_t p) { return static_cast<int>(p & 0xFF); };
  // The coefficients times 65,536, scaled to 219 (luma) and 224 (chroma) steps.
  for (int y = y0; y < y1; ++y) {
    const uint32_t* row = pixels + static_cast<size_t>(y) * w;
    uint8_t* out = y_plane + static_cast<size_t>(y) * w;
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = row[x];
      out[x] = static_cast<uint8_t>(16 + ((11966 * r(p) + 40255 * g(p) + 4064 * b(p) + 32768) >> 16));
    }
  }
  for (int y = y0; y < y1; y += 2) {
    const uint32_t* top = pixels + static_cast<size_t>(y) * w;
    const uint32_t* bottom = top + w;
    const size_t at = static_cast<size_t>(y / 2) * (w / 2);
    for (int x = x0; x < x1; x += 2) {
      const uint32_t p0 = top[x], p1 = top[x + 1], p2 = bottom[x], p3 = bottom[x + 1];
      const int rs = r(p0) + r(p1) + r(p2) + r(p3);
      const int gs = g(p0) + g(p1) + g(p2) + g(p3);
      const int bs = b(p0) + b(p1) + b(p2) + b(p3);
      // Sums of four: shift by two more, rounding to nearest.
      u_plane[at + static_cast<size_t>(x / 2)] =
          static_cast<uint8_t>(128 + ((-6596 * rs - 22188 * gs + 28784 * bs + 131072) >> 18));
      v_plane[at + static_cast<size_t>(x / 2)] =
          static_cast<uint8_t>(128 + ((28784 * rs - 26145 * gs - 2639 * bs + 131072) >> 18));
    }
  }
}

namespace {

// What ffmpeg is given: the frames as they come, YUV 4:2:0 at the recording's size and
// the frame rate of the VGA.
std::vector<std::string> RawFramesInput() {
  const std::string size = std::to_string(kVideoSize.width) + "x" + std::to_string(kVideoSize.height);
  const std::string rate = std::to_string(kVideoRateNumerator) + "/" + std::to_string(kVideoRateDenominator);
  return {kFfmpegProgram, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
          "-f", "rawvideo", "-pix_fmt", "yuv420p", "-video_size", size, "-framerate", rate,
          "-color_range", "tv", "-colorspace", "bt709", "-i", "pipe:0", "-an"};
}

}  // namespace

bool VideoRecorder::IsAnimation(const std::string& path) { return RecordingKindOf(path) == RecordingKind::kAnimation; }

std::vector<std::string> VideoRecorder::PartNames(const std::string& path) {
  if (IsAnimation(path)) return {path + ".video.part"};
  return {path + ".video.part", path + ".sound.part"};
}

std::vector<std::string> VideoRecorder::EncoderArguments(const std::string& video_part, const std::string& preset) {
  std::vector<std::string> args = RawFramesInput();
  args.insert(args.end(), {"-c:v", "libx264", "-preset", preset, "-crf", "18",
                           "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc", "bt709",
                           "-color_range", "tv", "-f", "matroska", AsFile(video_part)});
  return args;
}

std::vector<std::string> VideoRecorder::AnimationArguments(const std::string& picture_part) {
  // Every second frame, 35.04 a second, small enough to show on a page; the encoder
  // takes RGB, so the colours come back as they were.
  const std::string rate = std::to_string(kVideoRateNumerator) + "/" + std::to_string(2 * kVideoRateDenominator);
  std::vector<std::string> args = RawFramesInput();
  const std::string filters = "fps=" + rate + ",scale=640:480:flags=area:in_color_matrix=bt709:in_range=tv,format=bgra";
  args.insert(args.end(), {"-vf", filters, "-c:v", "libwebp_anim", "-quality", "90", "-loop", "0", "-f", "webp",
                           AsFile(picture_part)});
  return args;
}

std::vector<std::string> VideoRecorder::MuxerArguments(const std::string& video_part, const std::string& sound_part,
                                                       const std::string& output) {
  return {kFfmpegProgram, "-hide_banner", "-loglevel", "error", "-nostdin", "-y",
          "-i", AsFile(video_part), "-i", AsFile(sound_part),
          "-map", "0:v:0", "-map", "1:a:0", "-c:v", "copy",
          "-c:a", "aac", "-b:a", "192k", "-ar", "48000",
          "-movflags", "+faststart", "-f", "mp4", AsFile(output)};
}

VideoRecorder::~VideoRecorder() {
  if (Active()) Abandon();
}

bool VideoRecorder::Start(const std::string& path, const std::string& preset, std::string& error) {
  path_ = path;
  animation_ = IsAnimation(path);
  video_part_ = PartNames(path)[0];
  sound_part_ = animation_ ? std::string() : PartNames(path)[1];
  // Whatever would stop the file at the end is found now: a folder of that name, a folder
  // that takes no file (the encoder's part is made here to find out; ffmpeg writes over it).
  struct stat st {};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    error = "cannot write the recording " + path + ": " + std::strerror(EISDIR);
    return false;
  }
  const int part = open(video_part_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (part < 0) {
    error = "cannot write the recording " + path + ": " + std::strerror(errno);
    return false;
  }
  close(part);
  if (!animation_ && !sound_.Open(sound_part_, pc::Opl2::kSampleRateHz)) {
    error = "cannot write the recording " + path + ": " + std::strerror(errno);
    std::remove(video_part_.c_str());
    return false;
  }
  // Writing into a pipe whose reader died must fail with EPIPE, not end bbsintro.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);

  // ffmpeg's own messages are kept and said, if it fails, in bbsintro's one line; without
  // a scratch file for them they go to the terminal as they come.
  messages_ = std::tmpfile();
  if (messages_ != nullptr) fcntl(fileno(messages_), F_SETFD, FD_CLOEXEC);  // only ffmpeg's standard error
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error = std::string("cannot make a pipe: ") + std::strerror(errno);
    Abandon();
    return false;
  }
  // A pipe that holds whole frames, so the two sides do not take turns every 64 KiB.
  fcntl(fds[1], F_SETPIPE_SZ, kPipeBytes);
  const int spawn_error = Spawn(animation_ ? AnimationArguments(video_part_) : EncoderArguments(video_part_, preset),
                                fds[0], MessagesFd(), encoder_);
  close(fds[0]);
  if (spawn_error != 0) {
    close(fds[1]);
    encoder_ = -1;
    error = SpawnError(spawn_error);
    Abandon();
    return false;
  }
  pipe_ = fds[1];
  failed_ = false;
  first_frame_seen_ = false;
  samples_before_first_frame_ = 0;
  return true;
}

int VideoRecorder::MessagesFd() const { return messages_ != nullptr ? fileno(messages_) : -1; }

std::string VideoRecorder::EncoderMessage() const { return LastMessage(MessagesFd()); }

std::string VideoRecorder::EncoderReason() const {
  const std::string message = EncoderMessage();
  return message.empty() ? std::string() : " (" + message + ")";
}

bool VideoRecorder::WriteAll(const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(pipe_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool VideoRecorder::AddFrame(const pc::Frame& frame) {
  if (!Active() || failed_) return false;
  if (frame.time_ns < start_time_) return true;
  if (!first_frame_seen_) {
    // The video starts with the first frame; the sound before it is left out so that
    // both start at the same instant.
    first_frame_seen_ = true;
    samples_to_skip_ = pc::CyclesAt(frame.time_ns, pc::Opl2::kSampleRateHz) - samples_before_first_frame_;
  }
  picture_.Update(frame);
  const size_t pixels = static_cast<size_t>(kVideoSize.width) * static_cast<size_t>(kVideoSize.height);
  const bool first = canvas_.empty();
  if (first) {
    canvas_.assign(pixels, 0);
    yuv_.assign(pixels + pixels / 2, 0);
  }
  drawn_.clear();
  scaler_.Draw(picture_, {0, 0, kVideoSize.width, kVideoSize.height}, canvas_.data(), kVideoSize.width, first,
               drawn_);
  for (const Rect& r : drawn_) XrgbToYuv420(canvas_.data(), kVideoSize, r, yuv_.data());
  if (!WriteAll(yuv_.data(), yuv_.size())) failed_ = true;
  return !failed_;
}

bool VideoRecorder::AddAudio(const int16_t* samples, size_t count) {
  if (!Active() || failed_) return false;
  if (animation_) return true;
  if (!first_frame_seen_) {
    // Sound before the first frame: only its count matters, it is dropped.
    samples_before_first_frame_ += static_cast<int64_t>(count);
    return true;
  }
  if (samples_to_skip_ > 0) {
    const size_t skip = std::min(count, static_cast<size_t>(samples_to_skip_));
    samples += skip;
    count -= skip;
    samples_to_skip_ -= static_cast<int64_t>(skip);
  }
  if (count > 0 && !sound_.Append(samples, count)) failed_ = true;
  return !failed_;
}

bool VideoRecorder::Finish(std::string& error) {
  if (!Active()) return true;
  if (!first_frame_seen_) {
    // Nothing to encode: the encoder is let go without a word of its own.
    kill(encoder_, SIGTERM);
    Abandon();
    error = "the run ended before the recording's start, nothing was recorded";
    return false;
  }
  close(pipe_);
  pipe_ = -1;
  const bool encoded = WaitSucceeded(encoder_);
  encoder_ = -1;
  const bool sound_ok = animation_ || sound_.Close();
  bool ok = !failed_ && encoded && sound_ok;
  if (!ok) {
    error = !sound_ok ? "cannot write the sound of the recording (disk full?)"
                      : std::string(kFfmpegProgram) + " could not encode the video" + EncoderReason();
  } else if (animation_) {
    if (std::rename(video_part_.c_str(), path_.c_str()) != 0) {
      error = "cannot write " + path_ + ": " + std::strerror(errno);
      ok = false;
    }
  } else {
    pid_t muxer = -1;
    const int spawn_error = Spawn(MuxerArguments(video_part_, sound_part_, path_), -1, MessagesFd(), muxer);
    if (spawn_error != 0) {
      error = SpawnError(spawn_error);
      ok = false;
    } else if (!WaitSucceeded(muxer)) {
      error = std::string(kFfmpegProgram) + " could not write " + path_ + EncoderReason();
      ok = false;
    }
  }
  std::remove(video_part_.c_str());
  if (!animation_) std::remove(sound_part_.c_str());
  CloseMessages();
  return ok;
}

void VideoRecorder::CloseMessages() {
  if (messages_ != nullptr) std::fclose(messages_);
  messages_ = nullptr;
}

void VideoRecorder::Abandon() {
  if (pipe_ >= 0) close(pipe_);
  pipe_ = -1;
  if (encoder_ != -1) WaitSucceeded(encoder_);
  encoder_ = -1;
  sound_.Close();
  std::remove(video_part_.c_str());
  if (!animation_) std::remove(sound_part_.c_str());
  CloseMessages();
}

}  // namespace host
