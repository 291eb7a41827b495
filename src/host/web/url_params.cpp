#include "host/web/url_params.h"

#include <algorithm>
#include <array>
#include <optional>
#include <memory>
#include <vector>

#include "host/board/board_link.h"

namespace host::web {

namespace {

// Parameters that mean what the command line's options of the same name mean.
constexpr std::array<std::string_view, 5> kValueOptions = {"seed", "key-at", "break-at", "until", "start-mode"};
constexpr std::string_view kKnown = "seed, key-at, break-at, until, start-mode, mute, fast, report";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The message stays on one line whatever the parameter held.
std::string OneLine(std::string text) {
  for (char& c : text) {
    // Without the cast, bytes from 80h up would be negative where char is signed, and UTF-8 text
    // would turn into question marks.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return text;
}

// A switch: present without a value, or 1, turns it on; 0 leaves it off. An error for
// any other value, or empty.
std::string ParseSwitch(const std::string& name, const std::optional<std::string>& value, bool& out) {
  if (!value || value->empty() || *value == "1") {
    out = true;
  } else if (*value == "0") {
    out = false;
  } else {
    return "URL parameter " + name + " takes 1 or 0, not '" + *value + "'";
  }
  return {};
}

}  // namespace

bool DecodeQueryComponent(std::string_view text, std::string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      // Both digits must be there: "%4" at the end of the text fails.
      if (i + 2 >= text.size()) return false;
      const int high = HexDigit(text[i + 1]);
      const int low = HexDigit(text[i + 2]);
      if (high < 0 || low < 0) return false;
      // "%41" gives 4 * 16 + 1 = 65, the letter A.
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += c;
    }
  }
  return true;
}

namespace {

// The parts of a query between its '&'s, empty ones left out.
std::vector<std::string_view> QueryParts(std::string_view query) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    if (end > start) parts.push_back(query.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// One parameter, decoded: "name=value", or "name" alone without a value.
struct QueryParameter {
  std::string name;
  std::optional<std::string> value;
};

// An error when an escape is malformed, or empty.
std::string DecodeParameter(std::string_view part, QueryParameter& out) {
  const size_t eq = part.find('=');
  if (!DecodeQueryComponent(part.substr(0, eq), out.name)) {
    return "URL parameter '" + std::string(part) + "' has a malformed % escape";
  }
  if (eq == std::string_view::npos) return {};
  out.value.emplace();
  if (!DecodeQueryComponent(part.substr(eq + 1), *out.value)) {
    return "URL parameter " + out.name + " has a malformed % escape in '" + std::string(part.substr(eq + 1)) + "'";
  }
  return {};
}

bool IsValueOption(const std::string& name) {
  return std::find(kValueOptions.begin(), kValueOptions.end(), name) != kValueOptions.end();
}

// The switches by name: the page's own, and mute, held aside until the command line's
// parser has made the options it belongs to.
bool* SwitchNamed(const std::string& name, PageSettings& s, bool& mute) {
  if (name == "mute") return &mute;
  if (name == "fast") return &s.fast;
  if (name == "report") return &s.report;
  return nullptr;
}

// A value option becomes a command-line argument in `args`; a switch is set. An error, or
// empty.
std::string TakeParameter(const QueryParameter& p, PageSettings& s, std::vector<std::string>& args, bool& mute) {
  if (IsValueOption(p.name)) {
    if (!p.value) return "URL parameter " + p.name + " needs a value (" + p.name + "=...)";
    args.push_back("--" + p.name + "=" + *p.value);
    return {};
  }
  bool* flag = SwitchNamed(p.name, s, mute);
  if (flag == nullptr) return "unknown URL parameter '" + p.name + "' (known: " + std::string(kKnown) + ")";
  return ParseSwitch(p.name, p.value, *flag);
}

// The command line's own parser gives the values their meanings and checks them.
std::string TakeOptions(const std::vector<std::string>& args, bool mute, PageSettings& s) {
  ParseResult parsed = ParseOptions(args);
  if (!parsed.error.empty()) {
    std::string message = parsed.error;
    if (message.rfind("--", 0) == 0) message.erase(0, 2);
    return "URL parameter " + message;
  }
  s.options = std::move(parsed.options);
  s.options.mute = mute;
  return {};
}

std::string ReadQuery(std::string_view query, PageSettings& s) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  std::vector<std::string> args;
  bool mute = false;
  for (const std::string_view part : QueryParts(query)) {
    QueryParameter parameter;
    if (std::string error = DecodeParameter(part, parameter); !error.empty()) return error;
    if (std::string error = TakeParameter(parameter, s, args, mute); !error.empty()) return error;
  }
  return TakeOptions(args, mute, s);
}

}  // namespace

PageSettingsResult ParsePageQuery(std::string_view query) {
  PageSettingsResult result;
  result.error = OneLine(ReadQuery(query, result.settings));
  return result;
}

std::string TakePageFragment(std::string_view fragment, PageSettings& settings) {
  auto board = std::make_shared<Board>();
  bool has_board = false;
  std::string error;
  if (!BoardFromFragment(fragment, has_board, *board, error)) return OneLine(error);
  if (has_board) settings.options.board = std::move(board);
  return {};
}

}  // namespace host::web
