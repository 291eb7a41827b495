#include "host/window/sdl_keys.h"

namespace host {

namespace {

// A key that gives a character: its scan code, the character plain, with Shift and with
// Ctrl (-1: Ctrl with this key gives nothing). Alt gives the scan code with character 0.
struct CharKey {
  uint8_t scan;
  uint8_t plain;
  uint8_t shifted;
  int ctrl;
};

// A key that gives only a scan code (character 0), one per modifier state.
struct CodeKey {
  uint8_t plain;
  uint8_t shifted;
  uint8_t ctrl;
  uint8_t alt;
};

constexpr uint8_t kLetterScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The digit row, 1 to 9 then 0.
constexpr CharKey kDigitKeys[10] = {
    {0x02, '1', '!', -1},   {0x03, '2', '@', 0x00}, {0x04, '3', '#', -1}, {0x05, '4', '$', -1},
    {0x06, '5', '%', -1},   {0x07, '6', '^', 0x1E}, {0x08, '7', '&', -1}, {0x09, '8', '*', -1},
    {0x0A, '9', '(', -1},   {0x0B, '0', ')', -1},
};
constexpr uint8_t kAltDigitScans[10] = {0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81};

std::optional<CharKey> CharKeyFor(SDL_Scancode code) {
  switch (code) {
    case SDL_SCANCODE_MINUS: return CharKey{0x0C, '-', '_', 0x1F};
    case SDL_SCANCODE_EQUALS: return CharKey{0x0D, '=', '+', -1};
    case SDL_SCANCODE_BACKSPACE: return CharKey{0x0E, 0x08, 0x08, 0x7F};
    case SDL_SCANCODE_LEFTBRACKET: return CharKey{0x1A, '[', '{', 0x1B};
    case SDL_SCANCODE_RIGHTBRACKET: return CharKey{0x1B, ']', '}', 0x1D};
    case SDL_SCANCODE_RETURN: return CharKey{0x1C, 0x0D, 0x0D, 0x0A};
    case SDL_SCANCODE_KP_ENTER: return CharKey{0x1C, 0x0D, 0x0D, 0x0A};
    case SDL_SCANCODE_SEMICOLON: return CharKey{0x27, ';', ':', -1};
    case SDL_SCANCODE_APOSTROPHE: return CharKey{0x28, '\'', '"', -1};
    case SDL_SCANCODE_GRAVE: return CharKey{0x29, '`', '~', -1};
    case SDL_SCANCODE_BACKSLASH: return CharKey{0x2B, '\\', '|', 0x1C};
    case SDL_SCANCODE_NONUSBACKSLASH: return CharKey{0x2B, '\\', '|', 0x1C};
    case SDL_SCANCODE_COMMA: return CharKey{0x33, ',', '<', -1};
    case SDL_SCANCODE_PERIOD: return CharKey{0x34, '.', '>', -1};
    case SDL_SCANCODE_SLASH: return CharKey{0x35, '/', '?', -1};
    case SDL_SCANCODE_SPACE: return CharKey{0x39, ' ', ' ', ' '};
    case SDL_SCANCODE_ESCAPE: return CharKey{0x01, 0x1B, 0x1B, 0x1B};
    case SDL_SCANCODE_KP_MULTIPLY: return CharKey{0x37, '*', '*', -1};
    case SDL_SCANCODE_KP_MINUS: return CharKey{0x4A, '-', '-', -1};
    case SDL_SCANCODE_KP_PLUS: return CharKey{0x4E, '+', '+', -1};
    case SDL_SCANCODE_KP_DIVIDE: return CharKey{0x35, '/', '/', -1};
    default: return std::nullopt;
  }
}

std::optional<CodeKey> CodeKeyFor(SDL_Scancode code) {
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) {
    const uint8_t n = static_cast<uint8_t>(code - SDL_SCANCODE_F1);
    return CodeKey{static_cast<uint8_t>(0x3B + n), static_cast<uint8_t>(0x54 + n), static_cast<uint8_t>(0x5E + n),
                   static_cast<uint8_t>(0x68 + n)};
  }
  switch (code) {
    case SDL_SCANCODE_F11: return CodeKey{0x85, 0x87, 0x89, 0x8B};
    case SDL_SCANCODE_F12: return CodeKey{0x86, 0x88, 0x8A, 0x8C};
    case SDL_SCANCODE_HOME: return CodeKey{0x47, 0x47, 0x77, 0x97};
    case SDL_SCANCODE_UP: return CodeKey{0x48, 0x48, 0x8D, 0x98};
    case SDL_SCANCODE_PAGEUP: return CodeKey{0x49, 0x49, 0x84, 0x99};
    case SDL_SCANCODE_LEFT: return CodeKey{0x4B, 0x4B, 0x73, 0x9B};
    case SDL_SCANCODE_RIGHT: return CodeKey{0x4D, 0x4D, 0x74, 0x9D};
    case SDL_SCANCODE_END: return CodeKey{0x4F, 0x4F, 0x75, 0x9F};
    case SDL_SCANCODE_DOWN: return CodeKey{0x50, 0x50, 0x91, 0xA0};
    case SDL_SCANCODE_PAGEDOWN: return CodeKey{0x51, 0x51, 0x76, 0xA1};
    case SDL_SCANCODE_INSERT: return CodeKey{0x52, 0x52, 0x92, 0xA2};
    case SDL_SCANCODE_DELETE: return CodeKey{0x53, 0x53, 0x93, 0xA3};
    case SDL_SCANCODE_TAB: return CodeKey{0x0F, 0x0F, 0x94, 0xA5};  // plain Tab is a character, below
    default: return std::nullopt;
  }
}

// The keypad's digit keys: with Num Lock (and no Shift) digits, otherwise the cursor keys.
struct KeypadKey {
  SDL_Scancode code;
  uint8_t scan;
  uint8_t digit;
  SDL_Scancode as_cursor;
};
constexpr KeypadKey kKeypad[] = {
    {SDL_SCANCODE_KP_7, 0x47, '7', SDL_SCANCODE_HOME},     {SDL_SCANCODE_KP_8, 0x48, '8', SDL_SCANCODE_UP},
    {SDL_SCANCODE_KP_9, 0x49, '9', SDL_SCANCODE_PAGEUP},   {SDL_SCANCODE_KP_4, 0x4B, '4', SDL_SCANCODE_LEFT},
    {SDL_SCANCODE_KP_5, 0x4C, '5', SDL_SCANCODE_UNKNOWN},  {SDL_SCANCODE_KP_6, 0x4D, '6', SDL_SCANCODE_RIGHT},
    {SDL_SCANCODE_KP_1, 0x4F, '1', SDL_SCANCODE_END},      {SDL_SCANCODE_KP_2, 0x50, '2', SDL_SCANCODE_DOWN},
    {SDL_SCANCODE_KP_3, 0x51, '3', SDL_SCANCODE_PAGEDOWN}, {SDL_SCANCODE_KP_0, 0x52, '0', SDL_SCANCODE_INSERT},
    {SDL_SCANCODE_KP_PERIOD, 0x53, '.', SDL_SCANCODE_DELETE},
};

}  // namespace

std::optional<PcKey> PcKeyFor(const SDL_Keysym& key) {
  const SDL_Scancode code = key.scancode;
  const bool shift = (key.mod & KMOD_SHIFT) != 0;
  const bool ctrl = (key.mod & KMOD_CTRL) != 0;
  const bool alt = (key.mod & KMOD_ALT) != 0;

  if (code >= SDL_SCANCODE_A && code <= SDL_SCANCODE_Z) {
    const int n = code - SDL_SCANCODE_A;
    const uint8_t scan = kLetterScans[n];
    if (alt) return PcKey{scan, 0};
    if (ctrl) return PcKey{scan, static_cast<uint8_t>(n + 1)};
    const bool upper = shift != ((key.mod & KMOD_CAPS) != 0);
    return PcKey{scan, static_cast<uint8_t>((upper ? 'A' : 'a') + n)};
  }
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_0) {
    const int n = code - SDL_SCANCODE_1;
    const CharKey& k = kDigitKeys[n];
    if (alt) return PcKey{kAltDigitScans[n], 0};
    if (ctrl) {
      if (k.ctrl < 0) return std::nullopt;
      return PcKey{k.scan, static_cast<uint8_t>(k.ctrl)};
    }
    return PcKey{k.scan, shift ? k.shifted : k.plain};
  }
  for (const KeypadKey& k : kKeypad) {
    if (k.code != code) continue;
    const bool num_lock = (key.mod & KMOD_NUM) != 0;
    if (num_lock != shift && !ctrl && !alt) return PcKey{k.scan, k.digit};
    if (k.as_cursor == SDL_SCANCODE_UNKNOWN) return PcKey{k.scan, 0};
    SDL_Keysym cursor = key;
    cursor.scancode = k.as_cursor;
    cursor.mod = static_cast<Uint16>(key.mod & ~KMOD_SHIFT);
    return PcKeyFor(cursor);
  }
  if (code == SDL_SCANCODE_TAB && !shift && !ctrl && !alt) return PcKey{0x0F, 0x09};
  if (const auto k = CharKeyFor(code)) {
    if (alt) return PcKey{k->scan, static_cast<uint8_t>(code == SDL_SCANCODE_SPACE ? ' ' : 0)};
    if (ctrl) {
      if (k->ctrl < 0) return std::nullopt;
      return PcKey{k->scan, static_cast<uint8_t>(k->ctrl)};
    }
    return PcKey{k->scan, shift ? k->shifted : k->plain};
  }
  if (const auto k = CodeKeyFor(code)) {
    if (alt) return PcKey{k->alt, 0};
    if (ctrl) return PcKey{k->ctrl, 0};
    return PcKey{shift ? k->shifted : k->plain, 0};
  }
  return std::nullopt;  // modifiers, lock keys, Print Screen, Pause, keys the PC lacks
}

}  // namespace host
