/*
 * Describes the machine's text page as one JSON object: mode, size, characters, attributes, cursor
 * and waiting keys. The whole string is built before any of it is written. The WriteScreenDump
 * that takes a path opens the file and passes it to the one that takes a stream, which writes and
 * closes it.
 */
#include "host/capture/screen_dump.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace host {

std::string ScreenDumpJson(const pc::Machine& machine) {
  auto frame = std::make_unique<pc::Frame>();
  // The text page is read as text whatever the mode, so the dump always has its shape.
  machine.TextSnapshot(*frame);

  const int mode = machine.BiosVideoMode();
  std::string json = "{\"mode\": " + std::to_string(mode) + ", \"columns\": " + std::to_string(frame->columns) +
                     ", \"rows\": " + std::to_string(frame->rows) + ", \"text\": [";
  char buf[16];
  for (int row = 0; row < frame->rows; ++row) {
    json += row == 0 ? "\"" : ", \"";
    for (int column = 0; column < frame->columns; ++column) {
      const uint8_t ch = static_cast<uint8_t>(frame->cells[static_cast<size_t>(row * frame->columns + column)] & 0xFF);
      if (ch >= 0x20 && ch <= 0x7E && ch != '"' && ch != '\\') {
        json += static_cast<char>(ch);
      } else {
        std::snprintf(buf, sizeof buf, "\\u%04x", ch);
        json += buf;
      }
    }
    json += "\"";
  }
  json += "], \"attributes\": [";
  for (int row = 0; row < frame->rows; ++row) {
    json += row == 0 ? "\"" : ", \"";
    for (int column = 0; column < frame->columns; ++column) {
      // The cell's high byte as two hex digits, so a row's string is twice as long as the row has
      // columns.
      std::snprintf(buf, sizeof buf, "%02x", frame->cells[static_cast<size_t>(row * frame->columns + column)] >> 8);
      json += buf;
    }
    json += "\"";
  }
  const int start = frame->cursor_start & 0x1F;
  const int end = frame->cursor_end & 0x1F;
  // Bit 5 of the start value hides the cursor, as does a start line after the end line or below
  // the character cell: 6 to 7 shows in a cell 16 high, 7 to 6 does not.
  const bool visible = (frame->cursor_start & 0x20) == 0 && start <= end && start < frame->char_height;
  json += "], \"cursor\": {\"column\": " + std::to_string(frame->cursor_column + 1) +
          ", \"row\": " + std::to_string(frame->cursor_row + 1) + ", \"visible\": " + (visible ? "true" : "false") +
          ", \"start\": " + std::to_string(start) + ", \"end\": " + std::to_string(end) +
          "}, \"keys_pending\": " + std::to_string(machine.KeysWaiting()) + "}\n";
  return json;
}

bool WriteScreenDump(const std::string& path, const pc::Machine& machine, std::string& error) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  return WriteScreenDump(f, machine, error);
}

// Takes over `f` and closes it even when the write fails, so the caller must not use it again.
bool WriteScreenDump(FILE* f, const pc::Machine& machine, std::string& error) {
  const std::string json = ScreenDumpJson(machine);
  bool ok = std::fwrite(json.data(), 1, json.size(), f) == json.size();
  if (!ok) error = std::strerror(errno);
  // Closing flushes the buffer, so a full disk may show only here; an earlier write error keeps
  // its reason.
  if (std::fclose(f) != 0 && ok) {
    error = std::strerror(errno);
    ok = false;
  }
  return ok;
}

}  // namespace host
