/*
 * Turns a text register stream into a checked list of writes plus a sample count, then plays that
 * list through the chip. The parser builds a local result and hands it over only when the whole
 * input is valid, so a failed parse leaves the caller's stream untouched. Rendering relies on the
 * ordering the parser enforces: it moves forward through the samples, alternating between
 * generating a stretch and applying the writes due next.
 */
#include "pc/opl2_stream.h"

#include <sstream>

namespace pc {

namespace {

// Accepts plain digits only, so signs and spaces fail. The 19-digit limit replaces an overflow
// check: 9,999,999,999,999,999,999 still fits in 64 bits.
bool ParseDecimal(const std::string& text, uint64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  *value = v;
  return true;
}

// One or two digits cannot exceed FFh, so the final cast loses nothing: "b0" gives 11 * 16 + 0 =
// 176.
bool ParseHexByte(const std::string& text, uint8_t* value) {
  if (text.empty() || text.size() > 2) return false;
  uint32_t v = 0;
  for (char c : text) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<uint32_t>(c - 'A' + 10);
    } else {
      return false;
    }
    v = v * 16 + digit;
  }
  *value = static_cast<uint8_t>(v);
  return true;
}

// Returns false so that callers can report and leave in one statement; `error` may be null.
bool Fail(Opl2StreamError* error, size_t line, std::string message) {
  if (error) *error = Opl2StreamError{line, std::move(message)};
  return false;
}

}  // namespace

bool ParseOpl2Stream(std::istream& in, Opl2Stream* stream, Opl2StreamError* error) {
  Opl2Stream result;
  bool have_count = false;
  size_t line_number = 0;
  std::string line;
  while (std::getline(in, line)) {
    ++line_number;
    // getline removes only the '\n'. Dropping the '\r' keeps it out of the error text that quotes
    // the line.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string first;
    if (!(fields >> first)) continue;  // blank line
    if (first[0] == '#') {
      // "# samples N" ends the stream; other comments are free text.
      std::string word, count, extra;
      std::istringstream comment(line.substr(line.find('#') + 1));
      if (!(comment >> word) || word != "samples") continue;
      if (!(comment >> count) || (comment >> extra) || !ParseDecimal(count, &result.sample_count)) {
        return Fail(error, line_number, "malformed '# samples N' line");
      }
      if (have_count) return Fail(error, line_number, "second '# samples' line");
      // Samples count from 0, so a last write at sample 100 needs a count of at least 101. Without
      // writes, zero is accepted too.
      if (!result.writes.empty() && result.writes.back().sample >= result.sample_count) {
        return Fail(error, line_number, "sample count " + count + " does not exceed the last write's sample");
      }
      have_count = true;
      continue;
    }
    std::string reg, value, extra;
    Opl2StreamWrite write;
    if (!(fields >> reg >> value) || (fields >> extra)) {
      return Fail(error, line_number, "expected 'SAMPLE REG VALUE', got '" + line + "'");
    }
    if (!ParseDecimal(first, &write.sample)) {
      return Fail(error, line_number, "sample index '" + first + "' is not a decimal number");
    }
    if (!ParseHexByte(reg, &write.reg)) {
      return Fail(error, line_number, "register '" + reg + "' is not a hex byte");
    }
    if (!ParseHexByte(value, &write.value)) {
      return Fail(error, line_number, "value '" + value + "' is not a hex byte");
    }
    if (have_count) return Fail(error, line_number, "write after the '# samples' line");
    // Equal indices pass, which keeps same-sample writes in file order.
    if (!result.writes.empty() && write.sample < result.writes.back().sample) {
      return Fail(error, line_number, "sample index " + first + " is before the previous write's");
    }
    result.writes.push_back(write);
  }
  if (!have_count) return Fail(error, line_number + 1, "missing '# samples N' line");
  *stream = std::move(result);
  return true;
}

// `done` counts the samples already rendered. With writes at 0, 100 and 100 and a count of 150,
// the first write precedes any output, 100 samples follow, both later writes apply together, and
// the last call renders 50.
std::vector<int16_t> RenderOpl2Stream(const Opl2Stream& stream, Opl2& chip) {
  std::vector<int16_t> samples(stream.sample_count);
  uint64_t done = 0;
  for (const Opl2StreamWrite& write : stream.writes) {
    if (write.sample >= stream.sample_count) break;  // past the end: never heard
    if (write.sample > done) {
      chip.Generate(samples.data() + done, write.sample - done);
      done = write.sample;
    }
    chip.WriteAddress(write.reg);
    chip.WriteData(write.value);
  }
  chip.Generate(samples.data() + done, stream.sample_count - done);
  return samples;
}

}  // namespace pc
