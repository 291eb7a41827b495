// The page's URL parameters: the command line's options by the same names (seed, key-at,
// break-at, until, start-mode, mute) and two of the page's own (fast, report). Anything
// unknown or malformed is an error the page shows instead of starting.
#pragma once

#include <string>
#include <string_view>

#include "host/run/options.h"

namespace host::web {

struct PageSettings {
  Options options;
  bool fast = false;    // no pacing: as fast as the browser can
  bool report = false;  // frame and sound checksums on the page at the end
};

struct PageSettingsResult {
  PageSettings settings;
  std::string error;  // one line; empty when the parameters are good
};

// `query` is the URL's search part, with or without its leading '?'.
PageSettingsResult ParsePageQuery(std::string_view query);

// The URL's fragment (with or without its '#'): "#board=..." puts that board in the
// settings' options; empty leaves the compiled-in one. An error, one line, or empty.
std::string TakePageFragment(std::string_view fragment, PageSettings& settings);

// Undoes %XX escapes and '+' for a space, as browsers encode a query; false when an
// escape is malformed.
bool DecodeQueryComponent(std::string_view text, std::string& out);

}  // namespace host::web
