// bbsintro: the intro on a model of its PC, in a window or headless.
#include <cstdio>
#include <string>
#include <vector>

#include "host/run/com_file.h"
#include "host/run/headless_host.h"
#include "host/run/exit_status.h"
#include "host/run/options.h"
#include "host/run/song_file.h"

#ifdef BBSINTRO_HAVE_SDL
#include "host/window/window_host.h"
#endif

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  const host::ParseResult parsed = host::ParseOptions(args);
  if (!parsed.error.empty()) {
    std::fprintf(stderr, "bbsintro: %s (see bbsintro --help)\n", parsed.error.c_str());
    return host::exit_status::kBadUsage;
  }
  const host::Options& options = parsed.options;
  if (options.help) {
    std::fputs(host::HelpText().c_str(), stdout);
    return host::exit_status::kOk;
  }
  if (options.version) {
    std::fputs(host::VersionText().c_str(), stdout);
    return host::exit_status::kOk;
  }
  // Files made without a run: each that is asked for, then the program ends.
  if (!options.write_com_path.empty() || !options.vgm_song_path.empty()) {
    std::string error;
    if (!options.write_com_path.empty()) error = host::WriteComFile(options);
    if (error.empty() && !options.vgm_song_path.empty()) error = host::WriteSongFile(options);
    if (!error.empty()) {
      std::fprintf(stderr, "bbsintro: %s\n", error.c_str());
      return host::exit_status::kBadUsage;
    }
    return host::exit_status::kOk;
  }
  for (const std::string& warning : options.warnings) std::fprintf(stderr, "bbsintro: warning: %s\n", warning.c_str());
  if (options.headless) return host::RunHeadless(options);
#ifdef BBSINTRO_HAVE_SDL
  return host::RunWindow(options);
#else
  std::fprintf(stderr, "bbsintro: this build has no window; run it with --headless\n");
  return host::exit_status::kNoDisplay;
#endif
}
