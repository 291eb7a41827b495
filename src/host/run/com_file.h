// --write-com: the DOS program built beside this one (BBSINTRO.COM, embedded at build
// time), written to a file, its data block patched for a fixed seed when one is given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/run/options.h"

namespace host {

// The embedded image as built; empty when this build could not make it.
std::vector<uint8_t> BuiltComImage();

// The image with its data block set to take `seed` instead of the time of day (the image
// as built without one). False, with `error` saying why, when the image holds no block
// of the layout this program knows.
bool PatchComImage(std::vector<uint8_t>& image, std::optional<uint32_t> seed, std::string& error);

// Writes the file --write-com names: the same checks as every output (no other output
// naming the same file), then the image. An error message, or empty.
std::string WriteComFile(const Options& options);

}  // namespace host
