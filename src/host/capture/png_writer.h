// PNG files: 8-bit indexed (mode 13h frames, palette = the DAC) and 8-bit RGB.
#pragma once

#include <cstdint>
#include <string>

#include "pc/vga/frame.h"
#include "pc/vga/monitor.h"

namespace host {

// Each returns false when the file cannot be written, with errno telling why.
bool WriteIndexedPng(const std::string& path, int width, int height, const uint8_t* pixels,
                     const uint8_t* palette_rgb, int palette_entries);
bool WriteRgbPng(const std::string& path, const pc::RgbImage& image);
// A frame as the headless frame files hold it: mode 13h indexed with the DAC as palette,
// text as the monitor's RGB picture.
bool WriteFramePng(const std::string& path, const pc::Frame& frame, pc::RgbImage& scratch);

}  // namespace host
