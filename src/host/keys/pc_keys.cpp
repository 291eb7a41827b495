/*
 * Maps a key position and the modifier state to a scan code and character, from constant tables
 * and with no state kept between calls. PcKeyForUsage tries its cases in a fixed order: letters,
 * digit row, keypad digits, plain Tab, Ctrl+Break, then CharKeyFor and last CodeKeyFor. A keypad
 * key that acts as a cursor key goes through the same function once more under the cursor key's
 * usage. In the letter, digit and table cases Alt is tested before Ctrl and Ctrl before Shift, so
 * with several held the first of these decides.
 */
#include "host/keys/pc_keys.h"

namespace host {

namespace {

// Key positions by their USB HID usage (page 07h).
constexpr int kUnknown = 0;
// Only the ends are named: the usages of A to Z are consecutive, and so are those of the digit
// row, where 0 comes after 9 and so ends the range.
constexpr int kA = 4;
constexpr int kZ = 29;
constexpr int kDigit1 = 30;
constexpr int kDigit0 = 39;
constexpr int kReturn = 40;
constexpr int kEscape = 41;
constexpr int kBackspace = 42;
constexpr int kTab = 43;
constexpr int kSpace = 44;
constexpr int kMinus = 45;
constexpr int kEquals = 46;
constexpr int kLeftBracket = 47;
constexpr int kRightBracket = 48;
constexpr int kBackslash = 49;
constexpr int kSemicolon = 51;
constexpr int kApostrophe = 52;
constexpr int kGrave = 53;
constexpr int kComma = 54;
constexpr int kPeriod = 55;
constexpr int kSlash = 56;
constexpr int kF1 = 58;
constexpr int kF10 = 67;
constexpr int kF11 = 68;
constexpr int kF12 = 69;
constexpr int kPause = 72;
constexpr int kInsert = 73;
constexpr int kHome = 74;
constexpr int kPageUp = 75;
constexpr int kDelete = 76;
constexpr int kEnd = 77;
constexpr int kPageDown = 78;
constexpr int kRight = 79;
constexpr int kLeft = 80;
constexpr int kDown = 81;
constexpr int kUp = 82;
constexpr int kKeypadDivide = 84;
constexpr int kKeypadMultiply = 85;
constexpr int kKeypadMinus = 86;
constexpr int kKeypadPlus = 87;
constexpr int kKeypadEnter = 88;
constexpr int kKeypad1 = 89;
constexpr int kKeypad2 = 90;
constexpr int kKeypad3 = 91;
constexpr int kKeypad4 = 92;
constexpr int kKeypad5 = 93;
constexpr int kKeypad6 = 94;
constexpr int kKeypad7 = 95;
constexpr int kKeypad8 = 96;
constexpr int kKeypad9 = 97;
constexpr int kKeypad0 = 98;
constexpr int kKeypadPeriod = 99;
constexpr int kNonUsBackslash = 100;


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

// Indexed by letter, A first. Scan codes follow the rows of the keyboard, not the alphabet, so
// they cannot be computed: Q, index 16, is 0x10 while A is 0x1E.
constexpr uint8_t kLetterScans[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                      0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The digit row, 1 to 9 then 0.
constexpr CharKey kDigitKeys[10] = {
    {0x02, '1', '!', -1},   {0x03, '2', '@', 0x00}, {0x04, '3', '#', -1}, {0x05, '4', '$', -1},
    {0x06, '5', '%', -1},   {0x07, '6', '^', 0x1E}, {0x08, '7', '&', -1}, {0x09, '8', '*', -1},
    {0x0A, '9', '(', -1},   {0x0B, '0', ')', -1},
};
// Same order as kDigitKeys. Alt replaces the scan code here as well as the character: Alt+1 gives
// 0x78, not 0x02.
constexpr uint8_t kAltDigitScans[10] = {0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80, 0x81};

// Two positions may share one entry's values, as both Enter keys and both backslash keys do. No
// value means only that the key has no character here; the caller then asks CodeKeyFor.
std::optional<CharKey> CharKeyFor(int code) {
  switch (code) {
    case kMinus: return CharKey{0x0C, '-', '_', 0x1F};
    case kEquals: return CharKey{0x0D, '=', '+', -1};
    case kBackspace: return CharKey{0x0E, 0x08, 0x08, 0x7F};
    case kLeftBracket: return CharKey{0x1A, '[', '{', 0x1B};
    case kRightBracket: return CharKey{0x1B, ']', '}', 0x1D};
    case kReturn: return CharKey{0x1C, 0x0D, 0x0D, 0x0A};
    case kKeypadEnter: return CharKey{0x1C, 0x0D, 0x0D, 0x0A};
    case kSemicolon: return CharKey{0x27, ';', ':', -1};
    case kApostrophe: return CharKey{0x28, '\'', '"', -1};
    case kGrave: return CharKey{0x29, '`', '~', -1};
    case kBackslash: return CharKey{0x2B, '\\', '|', 0x1C};
    case kNonUsBackslash: return CharKey{0x2B, '\\', '|', 0x1C};
    case kComma: return CharKey{0x33, ',', '<', -1};
    case kPeriod: return CharKey{0x34, '.', '>', -1};
    case kSlash: return CharKey{0x35, '/', '?', -1};
    case kSpace: return CharKey{0x39, ' ', ' ', ' '};
    case kEscape: return CharKey{0x01, 0x1B, 0x1B, 0x1B};
    case kKeypadMultiply: return CharKey{0x37, '*', '*', -1};
    case kKeypadMinus: return CharKey{0x4A, '-', '-', -1};
    case kKeypadPlus: return CharKey{0x4E, '+', '+', -1};
    case kKeypadDivide: return CharKey{0x35, '/', '/', -1};
    default: return std::nullopt;
  }
}

std::optional<CodeKey> CodeKeyFor(int code) {
  if (code >= kF1 && code <= kF10) {
    // F1 to F10 run consecutively in each of the four states, so one offset serves all: F3 has n =
    // 2 and gives 0x3D plain, 0x56 with Shift, 0x60 with Ctrl and 0x6A with Alt.
    const uint8_t n = static_cast<uint8_t>(code - kF1);
    return CodeKey{static_cast<uint8_t>(0x3B + n), static_cast<uint8_t>(0x54 + n), static_cast<uint8_t>(0x5E + n),
                   static_cast<uint8_t>(0x68 + n)};
  }
  switch (code) {
    // F11 and F12 do not continue the runs above, so they have entries of their own.
    case kF11: return CodeKey{0x85, 0x87, 0x89, 0x8B};
    case kF12: return CodeKey{0x86, 0x88, 0x8A, 0x8C};
    case kHome: return CodeKey{0x47, 0x47, 0x77, 0x97};
    case kUp: return CodeKey{0x48, 0x48, 0x8D, 0x98};
    case kPageUp: return CodeKey{0x49, 0x49, 0x84, 0x99};
    case kLeft: return CodeKey{0x4B, 0x4B, 0x73, 0x9B};
    case kRight: return CodeKey{0x4D, 0x4D, 0x74, 0x9D};
    case kEnd: return CodeKey{0x4F, 0x4F, 0x75, 0x9F};
    case kDown: return CodeKey{0x50, 0x50, 0x91, 0xA0};
    case kPageDown: return CodeKey{0x51, 0x51, 0x76, 0xA1};
    case kInsert: return CodeKey{0x52, 0x52, 0x92, 0xA2};
    case kDelete: return CodeKey{0x53, 0x53, 0x93, 0xA3};
    case kTab: return CodeKey{0x0F, 0x0F, 0x94, 0xA5};  // plain Tab is a character, below
    default: return std::nullopt;
  }
}

// The keypad's digit keys: with Num Lock (and no Shift) digits, otherwise the cursor keys.
struct KeypadKey {
  int code;
  uint8_t scan;
  uint8_t digit;
  // The usage to look up when the key is no digit; kUnknown for 5, which has no cursor key behind
  // it.
  int as_cursor;
};
constexpr KeypadKey kKeypad[] = {
    {kKeypad7, 0x47, '7', kHome},     {kKeypad8, 0x48, '8', kUp},
    {kKeypad9, 0x49, '9', kPageUp},   {kKeypad4, 0x4B, '4', kLeft},
    {kKeypad5, 0x4C, '5', kUnknown},  {kKeypad6, 0x4D, '6', kRight},
    {kKeypad1, 0x4F, '1', kEnd},      {kKeypad2, 0x50, '2', kDown},
    {kKeypad3, 0x51, '3', kPageDown}, {kKeypad0, 0x52, '0', kInsert},
    {kKeypadPeriod, 0x53, '.', kDelete},
};

}  // namespace

std::optional<PcKey> PcKeyForUsage(int code, KeyModifiers modifiers) {
  const bool shift = modifiers.shift;
  const bool ctrl = modifiers.ctrl;
  const bool alt = modifiers.alt;

  if (code >= kA && code <= kZ) {
    const int n = code - kA;
    const uint8_t scan = kLetterScans[n];
    if (alt) return PcKey{scan, 0};
    // Ctrl with a letter gives its place in the alphabet: Ctrl+C has n = 2 and gives 3.
    if (ctrl) return PcKey{scan, static_cast<uint8_t>(n + 1)};
    // Shift and Caps Lock cancel each other: with both on, the letter is small.
    const bool upper = shift != modifiers.caps_lock;
    return PcKey{scan, static_cast<uint8_t>((upper ? 'A' : 'a') + n)};
  }
  if (code >= kDigit1 && code <= kDigit0) {
    const int n = code - kDigit1;
    const CharKey& k = kDigitKeys[n];
    if (alt) return PcKey{kAltDigitScans[n], 0};
    if (ctrl) {
      // The test must be for a negative value, since 0 is a real character here: Ctrl+2 gives 0x00
      // and still goes into the buffer.
      if (k.ctrl < 0) return std::nullopt;
      return PcKey{k.scan, static_cast<uint8_t>(k.ctrl)};
    }
    // Caps Lock has no say outside the letters.
    return PcKey{k.scan, shift ? k.shifted : k.plain};
  }
  for (const KeypadKey& k : kKeypad) {
    if (k.code != code) continue;
    const bool num_lock = modifiers.num_lock;
    // Shift reverses Num Lock: a digit comes from exactly one of the two. Ctrl or Alt rules the
    // digit out, whatever Num Lock says.
    if (num_lock != shift && !ctrl && !alt) return PcKey{k.scan, k.digit};
    if (k.as_cursor == kUnknown) return PcKey{k.scan, 0};
    KeyModifiers cursor = modifiers;
    // Shift has already been used to choose the cursor meaning, so it is not passed on; Ctrl and
    // Alt are. Ctrl with keypad 7 becomes Ctrl+Home and gives 0x77. The call goes one level deep,
    // as no cursor usage is itself in kKeypad.
    cursor.shift = false;
    return PcKeyForUsage(k.as_cursor, cursor);
  }
  // Has to come before CodeKeyFor, whose Tab entry would give character 0 instead of 0x09.
  if (code == kTab && !shift && !ctrl && !alt) return PcKey{0x0F, 0x09};
  // Ctrl+Break (Ctrl with the Pause key): the one key whose word in the buffer is 0000h.
  if (code == kPause && ctrl && !alt) return PcKey{0, 0};
  if (const auto k = CharKeyFor(code)) {
    // Space is the exception among these keys: it keeps its character with Alt.
    if (alt) return PcKey{k->scan, static_cast<uint8_t>(code == kSpace ? ' ' : 0)};
    if (ctrl) {
      if (k->ctrl < 0) return std::nullopt;
      return PcKey{k->scan, static_cast<uint8_t>(k->ctrl)};
    }
    return PcKey{k->scan, shift ? k->shifted : k->plain};
  }
  // These keys have a scan code per state and character 0 in all of them, so no combination is
  // refused.
  if (const auto k = CodeKeyFor(code)) {
    if (alt) return PcKey{k->alt, 0};
    if (ctrl) return PcKey{k->ctrl, 0};
    return PcKey{shift ? k->shifted : k->plain, 0};
  }
  return std::nullopt;  // modifiers, lock keys, Print Screen, Pause alone, keys the PC lacks
}

}  // namespace host
