/*
 * Turns the text form of a register stream into a list of timed writes, then plays that list
 * through the chip. The parser goes line by line, builds its result in a local and hands it over
 * only once the whole input has passed, with the first bad line ending the work through Fail. It
 * guarantees writes in sample order, all below the sample count. The renderer leans on that order:
 * it generates samples up to each write's position, applies the write, and finally fills up to the
 * count.
 */
#include "common/opl2_stream.h"

#include <algorithm>
#include <sstream>

namespace tools {

namespace {

// Too large is kept apart from not decimal so the count line can get its own message.
enum class Decimal { kOk, kNotDecimal, kTooLarge };

// Leaves `value` untouched unless the result is kOk. `limit` must be at least 9, as a digit is
// subtracted from it unsigned.
Decimal ParseDecimal(std::string_view text, uint64_t limit, uint64_t* value) {
  if (text.empty()) return Decimal::kNotDecimal;
  uint64_t v = 0;
  bool too_large = false;
  for (char c : text) {
    if (c < '0' || c > '9') return Decimal::kNotDecimal;
    const uint64_t digit = static_cast<uint64_t>(c - '0');
    // Keep scanning past an overflow: a later non-digit still makes it no number.
    if (too_large || v > (limit - digit) / 10) {
      too_large = true;
    } else {
      v = v * 10 + digit;
    }
  }
  if (too_large) return Decimal::kTooLarge;
  *value = v;
  return Decimal::kOk;
}

// Takes one or two digits in either case: "b0" is 11 * 16 + 0 = 176. The length limit keeps the
// sum within a byte, and a "0x" prefix fails on its 'x'.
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

// Returns false so that a caller can record the error and leave in one statement; a null `error`
// drops the message.
bool Fail(Opl2StreamError* error, size_t line, std::string message) {
  if (error) *error = Opl2StreamError{line, std::move(message)};
  return false;
}

// The count's digits when `line` is exactly "# samples N" (blanks after it allowed: an
// editor may leave them and they cannot be seen), else nothing.
bool SampleCountDigits(std::string_view line, std::string_view* digits) {
  constexpr std::string_view kPrefix = "# samples ";
  if (!line.starts_with(kPrefix)) return false;
  std::string_view rest = line.substr(kPrefix.size());
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.remove_suffix(1);
  if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  *digits = rest;
  return true;
}

}  // namespace

std::string QuoteForMessage(std::string_view text) {
  const bool cut = text.size() > kQuotedTextMax;
  std::string quoted = "'";
  // Bytes above 7Fh are caught whether char is signed (negative, below 20h) or unsigned (above
  // 7Eh).
  for (char c : text.substr(0, kQuotedTextMax)) quoted += (c >= 0x20 && c <= 0x7E) ? c : '?';
  quoted += cut ? "'..." : "'";
  return quoted;
}

// A read error ends the loop just as the end of input does, so the caller has to check in.bad()
// itself.
bool ParseOpl2Stream(std::istream& in, Opl2Stream* stream, Opl2StreamError* error) {
  Opl2Stream result;
  bool have_count = false;
  size_t line_number = 0;
  std::string line;
  while (std::getline(in, line)) {
    ++line_number;
    // Without this a CRLF file's count line would end in '\r', fail the digits test and pass for a
    // comment.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream fields(line);
    std::string first;
    if (!(fields >> first)) continue;  // blank line
    if (first[0] == '#') {
      std::string_view digits;
      // `first` skipped leading blanks but this looks at the raw line, so an indented "# samples
      // 5" is a comment too.
      if (!SampleCountDigits(line, &digits)) continue;  // free text
      if (have_count) return Fail(error, line_number, "second '# samples' line");
      switch (ParseDecimal(digits, kMaxOpl2StreamSamples, &result.sample_count)) {
        case Decimal::kOk: break;
        case Decimal::kNotDecimal: return Fail(error, line_number, "malformed '# samples N' line");
        case Decimal::kTooLarge:
          return Fail(error, line_number,
                      "sample count " + QuoteForMessage(digits) + " is too large (at most " +
                          std::to_string(kMaxOpl2StreamSamples) + ")");
      }
      // Writes are sorted, so checking the last covers them all: with a last write at 100, a count
      // of 100 is refused and 101 accepted.
      if (!result.writes.empty() && result.writes.back().sample >= result.sample_count) {
        return Fail(error, line_number,
                    "sample count " + QuoteForMessage(digits) + " does not exceed the last write's sample");
      }
      have_count = true;
      continue;
    }
    std::string reg, value, extra;
    Opl2StreamWrite write;
    // A fourth field makes the line malformed, so a write cannot carry a trailing comment.
    if (!(fields >> reg >> value) || (fields >> extra)) {
      return Fail(error, line_number, "expected 'SAMPLE REG VALUE', got " + QuoteForMessage(line));
    }
    if (ParseDecimal(first, kMaxOpl2StreamSamples, &write.sample) != Decimal::kOk) {
      return Fail(error, line_number, "sample index " + QuoteForMessage(first) + " is not a decimal number");
    }
    if (!ParseHexByte(reg, &write.reg)) {
      return Fail(error, line_number, "register " + QuoteForMessage(reg) + " is not a hex byte");
    }
    if (!ParseHexByte(value, &write.value)) {
      return Fail(error, line_number, "value " + QuoteForMessage(value) + " is not a hex byte");
    }
    // Keeps the check made at the count line valid for the finished list.
    if (have_count) return Fail(error, line_number, "write after the '# samples' line");
    // Equal samples pass; such writes keep their file order.
    if (!result.writes.empty() && write.sample < result.writes.back().sample) {
      return Fail(error, line_number, "sample index " + QuoteForMessage(first) + " is before the previous write's");
    }
    result.writes.push_back(write);
  }
  if (!have_count) return Fail(error, line_number + 1, "missing '# samples N' line");
  *stream = std::move(result);
  return true;
}

// For writes at 0 and 5000 and a count of 6000, the first write goes in before any output, then
// come blocks of 4096 and 904, the second write, and a block of 1000.
bool RenderOpl2Stream(const Opl2Stream& stream, pc::Opl2& chip, const Opl2SampleSink& sink) {
  int16_t block[kOpl2RenderBlock];
  uint64_t done = 0;
  // Samples up to (not including) `end`, a block at a time.
  const auto render_to = [&](uint64_t end) {
    // Does nothing when `end` is already reached, so writes at the same sample follow each other
    // with no output between them.
    while (done < end) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(end - done, kOpl2RenderBlock));
      chip.Generate(block, n);
      done += n;
      // The span points into `block`, which the next round overwrites; a sink must copy what it
      // wants to keep.
      if (!sink(std::span<const int16_t>(block, n))) return false;
    }
    return true;
  };
  for (const Opl2StreamWrite& write : stream.writes) {
    // Stopping here rather than skipping relies on the writes being sorted.
    if (write.sample >= stream.sample_count) break;  // past the end: never heard
    if (!render_to(write.sample)) return false;
    chip.WriteAddress(write.reg);
    chip.WriteData(write.value);
  }
  return render_to(stream.sample_count);
}

// Reserves room for the whole count up front, two bytes a sample. The sink never stops the
// rendering, so the result needs no check.
std::vector<int16_t> RenderOpl2Stream(const Opl2Stream& stream, pc::Opl2& chip) {
  std::vector<int16_t> samples;
  samples.reserve(static_cast<size_t>(stream.sample_count));
  RenderOpl2Stream(stream, chip, [&](std::span<const int16_t> block) {
    samples.insert(samples.end(), block.begin(), block.end());
    return true;
  });
  return samples;
}

}  // namespace tools
