/*
 * Converts bytes to base64url text and back through a small bit accumulator, where `held` counts
 * the bits not yet used. Padding aside, the decoder takes only what the encoder could have
 * written, so a byte string has just one accepted spelling.
 */
#include "host/text/base64url.h"

namespace host {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

}  // namespace

std::string EncodeBase64Url(const uint8_t* data, size_t size) {
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  uint32_t bits = 0;
  int held = 0;
  for (size_t i = 0; i < size; ++i) {
    bits = bits << 8 | data[i];
    held += 8;
    while (held >= 6) {
      held -= 6;
      out += kAlphabet[(bits >> held) & 63];
    }
  }
  // One byte over leaves 2 bits and two leave 4; zeros fill them up to six. The single byte FFh
  // becomes "_w".
  if (held > 0) out += kAlphabet[(bits << (6 - held)) & 63];
  return out;
}

bool DecodeBase64Url(std::string_view text, std::vector<uint8_t>& out, std::string& error) {
  // Padding counts only where it completes a group of four; any other '=' fails the alphabet check
  // below.
  if (text.size() % 4 == 0) {
    for (int pad = 0; pad < 2 && !text.empty() && text.back() == '='; ++pad) text.remove_suffix(1);
  }
  out.clear();
  uint32_t bits = 0;
  int held = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const int v = Value(text[i]);
    if (v < 0) {
      const auto c = static_cast<unsigned char>(text[i]);
      error = "has character " + std::to_string(i + 1) + ", " +
              (c > 0x20 && c < 0x7F ? "'" + std::string(1, text[i]) + "'" : "code " + std::to_string(c)) +
              ", which base64url has not";
      return false;
    }
    bits = (bits << 6 | static_cast<uint32_t>(v)) & 0xFFFFFF;
    held += 6;
    if (held >= 8) {
      held -= 8;
      out.push_back(static_cast<uint8_t>(bits >> held));
    }
  }
  // A lone character after whole groups holds 6 bits, too few for a byte.
  if (text.size() % 4 == 1) {
    error = "is cut short: " + std::to_string(text.size()) + " characters is no length base64url has";
    return false;
  }
  // The bits left over must be the encoder's zeros: "_w" passes, "_x" fails.
  if (held > 0 && (bits & ((1u << held) - 1)) != 0) {
    error = "does not end as base64url does: its last character has bits past the last byte";
    return false;
  }
  return true;
}

}  // namespace host
