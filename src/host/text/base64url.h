// Base64 with the URL's alphabet ('-' and '_' for '+' and '/'), so that bytes travel in a
// link unescaped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Without '=' padding: a link needs none.
std::string EncodeBase64Url(const uint8_t* data, size_t size);

// The bytes `text` encodes, padded with '=' or not. False for a character outside the
// alphabet, a length no encoding has, or stray bits in the last character, with `error`.
bool DecodeBase64Url(std::string_view text, std::vector<uint8_t>& out, std::string& error);

}  // namespace host
