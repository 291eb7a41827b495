/*
 * Splits the query at '&' and at the first '=', then decodes names and values. Options shared with
 * the command line are rebuilt as arguments for ParseOptions, while the switches are set here. The
 * first error ends the parse, and settings may then be partly filled, so callers must check error
 * first.
 */
#include "host/web/url_params.h"

#include <array>
#include <optional>
#include <vector>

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

// A switch: present without a value, or 1, turns it on; 0 leaves it off.
bool ParseSwitch(const std::string& name, const std::optional<std::string>& value, bool& out, std::string& error) {
  if (!value || value->empty() || *value == "1") {
    out = true;
  } else if (*value == "0") {
    out = false;
  } else {
    error = "URL parameter " + name + " takes 1 or 0, not '" + *value + "'";
    return false;
  }
  return true;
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

PageSettingsResult ParsePageQuery(std::string_view query) {
  PageSettingsResult result;
  PageSettings& s = result.settings;
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  std::vector<std::string> args;
  bool mute = false;
  size_t start = 0;
  // The last part sets start to size + 1, which ends the loop. An empty query goes round once and
  // is skipped as an empty part.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    const std::string_view part = query.substr(start, end - start);
    start = end + 1;
    if (part.empty()) continue;
    const size_t eq = part.find('=');
    std::string name;
    // Tells "seed" (no value, an error) from "seed=" (an empty value, left to ParseOptions to
    // judge).
    std::optional<std::string> value;
    // Decoding comes after the split, so an escaped %26 or %3D is data and not a separator.
    // Without an '=', eq is npos and the name is the whole part.
    if (!DecodeQueryComponent(part.substr(0, eq), name)) {
      result.error = OneLine("URL parameter '" + std::string(part) + "' has a malformed % escape");
      return result;
    }
    if (eq != std::string_view::npos) {
      value.emplace();
      if (!DecodeQueryComponent(part.substr(eq + 1), *value)) {
        result.error = OneLine("URL parameter " + name + " has a malformed % escape in '" +
                               std::string(part.substr(eq + 1)) + "'");
        return result;
      }
    }
    bool known_value_option = false;
    for (std::string_view option : kValueOptions) known_value_option |= name == option;
    if (known_value_option) {
      if (!value) {
        result.error = OneLine("URL parameter " + name + " needs a value (" + name + "=...)");
        return result;
      }
      // Name and value stay in one argument, so spaces or leading dashes in the value can't make
      // it look like another option.
      args.push_back("--" + name + "=" + *value);
      continue;
    }
    // A repeated switch overwrites the earlier one: "mute&mute=0" ends up off.
    bool* flag = nullptr;
    if (name == "mute") flag = &mute;
    if (name == "fast") flag = &s.fast;
    if (name == "report") flag = &s.report;
    if (flag == nullptr) {
      result.error = OneLine("unknown URL parameter '" + name + "' (known: " + std::string(kKnown) + ")");
      return result;
    }
    if (!ParseSwitch(name, value, *flag, result.error)) {
      result.error = OneLine(result.error);
      return result;
    }
  }
  // The command line's own parser gives the values their meanings and checks them.
  ParseResult parsed = ParseOptions(args);
  if (!parsed.error.empty()) {
    std::string message = parsed.error;
    if (message.rfind("--", 0) == 0) message.erase(0, 2);
    result.error = OneLine("URL parameter " + message);
    return result;
  }
  s.options = std::move(parsed.options);
  // Must follow the move, which replaces the whole of options; that is why mute was kept in a
  // local until now.
  s.options.mute = mute;
  return result;
}

}  // namespace host::web
