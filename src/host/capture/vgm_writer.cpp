#include "host/capture/vgm_writer.h"

#include <algorithm>
#include <limits>

#include "host/capture/little_endian.h"

namespace host {

namespace {

// Header fields (offsets from the file's start); the offsets stored in them count from
// the field itself.
constexpr size_t kEofOffset = 0x04;
constexpr size_t kVersionField = 0x08;
constexpr size_t kGd3Offset = 0x14;
constexpr size_t kTotalSamples = 0x18;
constexpr size_t kLoopOffset = 0x1C;
constexpr size_t kLoopSamples = 0x20;
constexpr size_t kDataOffset = 0x34;
constexpr size_t kYm3812Clock = 0x50;

constexpr uint16_t kLongestWait = 0xFFFF;

// GD3 strings are UTF-16LE, each ended by a 0. Our texts are ASCII.
void AppendGd3String(std::vector<uint8_t>& out, const std::string& text) {
  // Going through unsigned char keeps a byte such as 0xE9 from becoming 0xFFE9 where char is
  // signed.
  for (char c : text) AppendLe16(out, static_cast<uint16_t>(static_cast<unsigned char>(c)));
  AppendLe16(out, 0);
}

// An empty field still adds its two zero bytes, because readers tell the fields apart by position.
// With all tags empty the strings take 22 bytes and the whole tag 34.
std::vector<uint8_t> Gd3Tag(const VgmTags& tags) {
  // Track, game, system and author names, each in English then Japanese; the date, who
  // made the log, notes.
  const std::string fields[] = {tags.title, "", tags.program, "", "", "", "", "", tags.year, "", ""};
  std::vector<uint8_t> strings;
  for (const std::string& field : fields) AppendGd3String(strings, field);
  std::vector<uint8_t> tag = {'G', 'd', '3', ' '};
  AppendLe32(tag, 0x100);  // version 1.00
  AppendLe32(tag, static_cast<uint32_t>(strings.size()));
  tag.insert(tag.end(), strings.begin(), strings.end());
  return tag;
}

}  // namespace

bool VgmWriter::Open(const std::string& path, VgmTags tags) {
  error_.clear();
  tags_ = std::move(tags);
  return file_.Open(path, kHeaderSize, error_);
}

void VgmWriter::AddWaitUntil(int64_t sample) {
  int64_t wait = sample - sample_;
  sample_ = std::max(sample_, sample);
  while (wait > 0) {
    if (wait <= 16) {
      file_.Pending().push_back(static_cast<uint8_t>(kCmdWaitShort + (wait - 1)));
      return;
    }
    if (wait == 735 || wait == 882) {
      file_.Pending().push_back(wait == 735 ? kCmdWait735 : kCmdWait882);
      return;
    }
    const uint16_t part = static_cast<uint16_t>(std::min<int64_t>(wait, kLongestWait));
    file_.Pending().push_back(kCmdWait);
    AppendLe16(file_.Pending(), part);
    wait -= part;
  }
}

void VgmWriter::Write(pc::Nanoseconds t, uint8_t reg, uint8_t value) {
  if (!file_.IsOpen() || !error_.empty()) return;
  const int64_t sample = RoundToUnits(t, kSampleRateHz);
  if (sample > kMostSamples) {
    // The log ends, whole, with what it could time; the run is told at once.
    error_ = "the run is too long for a VGM file";
    return;
  }
  AddWaitUntil(sample);
  if (loop_pending_) {
    loop_pending_ = false;
    loop_offset_ = file_.BodySize();
    loop_sample_ = sample_;
  }
  file_.Pending().insert(file_.Pending().end(), {kCmdYm3812Write, reg, value});
  file_.WriteIfLarge(error_);
}

bool VgmWriter::Finish(pc::Nanoseconds end) {
  if (!file_.IsOpen()) {
    if (error_.empty()) error_ = "the file is not open";
    return false;
  }
  // After an error the log ends where its writes stopped.
  if (error_.empty()) AddWaitUntil(std::min<int64_t>(RoundToUnits(end, kSampleRateHz), kMostSamples));
  const bool ended = !file_.Failed() && WriteEnd();
  const bool closed = file_.Close();
  if ((!ended || !closed) && error_.empty()) error_ = "writing failed (disk full?)";
  return error_.empty();
}

// The end command, the tag, then the header over its place.
bool VgmWriter::WriteEnd() {
  file_.Pending().push_back(kCmdEnd);
  if (!file_.Flush(error_)) return false;
  const uint64_t body = file_.BodySize();
  const std::vector<uint8_t> gd3 = Gd3Tag(tags_);
  const uint64_t size = kHeaderSize + body + gd3.size();
  if (size > std::numeric_limits<uint32_t>::max()) {
    error_ = "the run is too long for a VGM file";
    return false;
  }

  std::vector<uint8_t> header = {'V', 'g', 'm', ' '};
  header.resize(kHeaderSize);
  PutLe32(header.data() + kEofOffset, static_cast<uint32_t>(size - kEofOffset));
  PutLe32(header.data() + kVersionField, kVersion);
  PutLe32(header.data() + kGd3Offset, static_cast<uint32_t>(kHeaderSize + body - kGd3Offset));
  PutLe32(header.data() + kTotalSamples, static_cast<uint32_t>(sample_));
  // A loop that would replay nothing is no loop.
  if (loop_offset_ && loop_sample_ < sample_) {
    PutLe32(header.data() + kLoopOffset, static_cast<uint32_t>(kHeaderSize + *loop_offset_ - kLoopOffset));
    PutLe32(header.data() + kLoopSamples, static_cast<uint32_t>(sample_ - loop_sample_));
  }
  PutLe32(header.data() + kDataOffset, static_cast<uint32_t>(kHeaderSize - kDataOffset));
  PutLe32(header.data() + kYm3812Clock, kYm3812ClockHz);
  FILE* f = file_.File();
  return std::fwrite(gd3.data(), 1, gd3.size(), f) == gd3.size() && std::fseek(f, 0, SEEK_SET) == 0 &&
         std::fwrite(header.data(), 1, header.size(), f) == header.size();
}

}  // namespace host
