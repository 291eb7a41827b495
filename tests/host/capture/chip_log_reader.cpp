/*
 * Parses two register-log formats into the same list of timed writes, then turns that list into a
 * stream at the chip's sample rate. ReadVgm and ReadDro each reset the output, check the header
 * before trusting its offsets, then walk the data while adding up delays, so a write's time is the
 * sum of the delays before it. Both compare that sum with the length the header states. On failure
 * the output may hold whatever was parsed up to that point. ToChipStream needs units_per_second,
 * which both readers set first.
 */
#include "host/capture/chip_log_reader.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "pc/clock.h"
#include "pc/opl2/opl2.h"

namespace testing_logs {

namespace {

// No bounds check: the caller must know that four bytes exist at `at`. Each byte is widened before
// its shift, since a byte of 80h or more shifted by 24 would not fit a signed int.
uint32_t Le32(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint32_t>(d[at]) | static_cast<uint32_t>(d[at + 1]) << 8 |
         static_cast<uint32_t>(d[at + 2]) << 16 | static_cast<uint32_t>(d[at + 3]) << 24;
}
uint16_t Le16(const std::vector<uint8_t>& d, size_t at) {
  return static_cast<uint16_t>(d[at] | d[at + 1] << 8);
}

bool Fail(std::string& error, std::string message) {
  error = std::move(message);
  return false;
}

bool ReadGd3(const std::vector<uint8_t>& file, size_t at, std::vector<std::string>& tags, std::string& error) {
  if (at + 12 > file.size() || file[at] != 'G' || file[at + 1] != 'd' || file[at + 2] != '3' || file[at + 3] != ' ') {
    return Fail(error, "no GD3 tag at its offset");
  }
  if (Le32(file, at + 4) != 0x100) return Fail(error, "GD3 version is not 1.00");
  const size_t length = Le32(file, at + 8);
  size_t p = at + 12;
  // Once this and the even length hold, the loop can read two bytes at a time up to the end of the
  // file.
  if (p + length != file.size()) return Fail(error, "GD3 length does not end at the end of the file");
  if (length % 2 != 0) return Fail(error, "GD3 strings of an odd byte count");
  std::string current;
  for (; p < file.size(); p += 2) {
    const uint16_t c = Le16(file, p);
    // A zero unit ends a string, so an empty string still takes its place in `tags` and later
    // indexes do not shift.
    if (c == 0) {
      tags.push_back(current);
      current.clear();
    } else if (c > 0x7F) {
      return Fail(error, "GD3 text beyond ASCII");
    } else {
      current.push_back(static_cast<char>(c));
    }
  }
  // Text left in `current` means the last string had no terminator.
  if (tags.size() != 11 || !current.empty()) return Fail(error, "GD3 tag does not hold 11 strings");
  return true;
}

}  // namespace

std::vector<uint8_t> ReadBinaryFile(const std::string& path) {
  // A file that cannot be opened gives an empty vector, which both readers reject by its size.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> Joined(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const std::vector<uint8_t>& part : parts) {
    for (uint8_t b : part) out.push_back(b);
  }
  return out;
}

// Only builds the path and creates no file. Two objects with the same name in one process share a
// path.
ScratchFile::ScratchFile(const std::string& name)
    : path_((std::filesystem::temp_directory_path() / (std::to_string(::getpid()) + "_" + name)).string()) {}

ScratchFile::~ScratchFile() {
  // The error_code overload does not throw when the file was never written.
  std::error_code ec;
  std::filesystem::remove(path_, ec);
}

bool ReadVgm(const std::vector<uint8_t>& file, ChipLogContents& out, std::string& error) {
  out = ChipLogContents{};
  out.units_per_second = 44100;
  if (file.size() < 0x80 || std::string(file.begin(), file.begin() + 4) != "Vgm ") return Fail(error, "not a VGM file");
  if (Le32(file, 0x04) + 4u != file.size()) return Fail(error, "EOF offset does not match the file size");
  out.version = Le32(file, 0x08);
  out.clock_hz = Le32(file, 0x50);
  // These offsets count from their own field: 4Ch stored at 34h puts the data at 80h. For the tag
  // and the loop, a stored zero means absent.
  const size_t data = 0x34 + Le32(file, 0x34);
  const size_t gd3 = Le32(file, 0x14) == 0 ? 0 : 0x14 + Le32(file, 0x14);
  const size_t loop = Le32(file, 0x1C) == 0 ? 0 : 0x1C + Le32(file, 0x1C);
  if (data < 0x40 || data >= file.size()) return Fail(error, "data offset outside the file");

  int64_t sample = 0;
  size_t p = data;
  bool ended = false;
  while (!ended) {
    if (p >= file.size()) return Fail(error, "commands run past the end of the file without 66h");
    // Compared only at command boundaries, so an offset into the middle of a command leaves
    // loop_start unset and fails after the loop.
    if (p == loop) {
      out.loop_start = sample;
      out.loop_write = out.writes.size();
    }
    const uint8_t command = file[p];
    // A command cut short by the end of the file fails this size test and ends up as an unexpected
    // command.
    if (command == 0x5A && p + 3 <= file.size()) {
      out.writes.push_back({sample, file[p + 1], file[p + 2]});
      p += 3;
    } else if (command == 0x61 && p + 3 <= file.size()) {
      sample += Le16(file, p + 1);
      p += 3;
    } else if (command == 0x62 || command == 0x63) {
      // One frame at 60 Hz or 50 Hz: 44100 / 60 = 735, 44100 / 50 = 882.
      sample += command == 0x62 ? 735 : 882;
      ++p;
    } else if (command >= 0x70 && command <= 0x7F) {
      // 70h waits 1 sample, 7Fh waits 16.
      sample += command - 0x70 + 1;
      ++p;
    } else if (command == 0x66) {
      ended = true;
      ++p;
    } else {
      return Fail(error, "unexpected command " + std::to_string(command) + " at offset " + std::to_string(p));
    }
  }
  if (loop != 0 && !out.loop_start) return Fail(error, "the loop offset is not at a command");
  out.length = sample;
  if (Le32(file, 0x18) != static_cast<uint32_t>(sample)) return Fail(error, "total samples differ from the commands'");
  out.loop_length = Le32(file, 0x20);
  if (out.loop_start && out.loop_length != sample - *out.loop_start) {
    return Fail(error, "loop samples differ from the samples after the loop offset");
  }
  if (gd3 != 0) {
    // `p` is now just past the end command. As ReadGd3 requires the tag to reach the end of the
    // file, no stray bytes fit on either side.
    if (gd3 != p) return Fail(error, "the GD3 tag does not follow the commands");
    if (!ReadGd3(file, gd3, out.tags, error)) return false;
  } else if (p != file.size()) {
    return Fail(error, "bytes after the end command");
  }
  return true;
}

bool ReadDro(const std::vector<uint8_t>& file, ChipLogContents& out, std::string& error) {
  out = ChipLogContents{};
  out.units_per_second = 1000;
  if (file.size() < 26 || std::string(file.begin(), file.begin() + 8) != "DBRAWOPL") {
    return Fail(error, "not a DRO file");
  }
  // The high word comes first: words 2 and 0 give 20000h.
  out.version = static_cast<uint32_t>(Le16(file, 8)) << 16 | Le16(file, 10);
  if (out.version != 0x20000) return Fail(error, "not DRO version 2.0");
  const uint32_t pairs = Le32(file, 12);
  const uint32_t length_ms = Le32(file, 16);
  if (file[20] != 0) return Fail(error, "hardware type is not OPL2");
  if (file[21] != 0 || file[22] != 0) return Fail(error, "not the interleaved, uncompressed format");
  const uint8_t short_delay = file[23];
  const uint8_t long_delay = file[24];
  const size_t map_size = file[25];
  if (map_size > 0x80 || 26 + map_size > file.size()) return Fail(error, "code map outside the file");
  const size_t data = 26 + map_size;
  if (data + 2 * static_cast<size_t>(pairs) != file.size()) {
    return Fail(error, "pair count does not match the file size");
  }
  int64_t ms = 0;
  for (size_t p = data; p < file.size(); p += 2) {
    const uint8_t code = file[p];
    const uint8_t value = file[p + 1];
    // Delay codes are tested before the map. Both store one less than they wait: 600 ms can be a
    // long delay of 1 (512 ms) and a short one of 87 (88 ms).
    if (code == short_delay) {
      ms += value + 1;
    } else if (code == long_delay) {
      ms += (value + 1) * 256;
    } else if (code < map_size) {
      // The code is an index into the map after the header, which holds the real register number.
      out.writes.push_back({ms, file[26 + code], value});
    } else {
      return Fail(error, "code " + std::to_string(code) + " is neither a delay nor in the code map");
    }
  }
  if (ms != length_ms) return Fail(error, "length in ms differs from the delays'");
  out.length = ms;
  return true;
}

tools::Opl2Stream ToChipStream(const ChipLogContents& log, uint64_t sample_count) {
  tools::Opl2Stream stream;
  stream.sample_count = sample_count;
  for (const TimedWrite& w : log.writes) {
    // The product is taken in 128 bits before dividing, and the division drops the fraction: VGM
    // time 1 becomes 22675 ns.
    const pc::Nanoseconds t = static_cast<pc::Nanoseconds>(
        static_cast<pc::Int128>(w.time) * pc::kNanosecondsPerSecond / log.units_per_second);
    const uint64_t sample = static_cast<uint64_t>(pc::CyclesAt(t, pc::Opl2::kSampleRateHz));
    // Writes at or past the requested end are dropped; the rest keep their order.
    if (sample < sample_count) stream.writes.push_back({sample, w.reg, w.value});
  }
  return stream;
}

}  // namespace testing_logs
