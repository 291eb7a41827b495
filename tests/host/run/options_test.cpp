/*
 * Checks how a list of argument strings becomes options, program arguments, warnings or an error.
 * Most tests hand a list to ParseOptions and look at the ParseResult it returns: an empty error
 * means the options may be read, otherwise the message is matched, usually by a part of it.
 * ParseSeconds is tested apart from the rest, as the time options depend on the same number
 * format. The help text is checked against OptionTable, so that the table, the help and the parser
 * cannot drift apart unnoticed.
 */
#include "host/run/options.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace host {
namespace {

TEST(OptionsTest, SecondsAreDecimalNumbers) {
  struct Case {
    const char* text;
    std::optional<pc::Nanoseconds> ns;
  };
  // One digit on either side of the point is enough, so "7." and ".25" parse while "." does not.
  // Digits past the nanosecond are dropped, not rounded: 0.0000000019 s is 1.9 ns and gives 1.
  // Signs, exponents and units are refused.
  const Case cases[] = {
      {"6", 6'000'000'000},  {"0.1", 100'000'000}, {"12.5", 12'500'000'000}, {".25", 250'000'000},
      {"7.", 7'000'000'000}, {"0.0000000019", 1},  {"", std::nullopt},        {".", std::nullopt},
      {"-1", std::nullopt},  {"1e3", std::nullopt}, {"2s", std::nullopt},     {"1.2.3", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSeconds(c.text), c.ns) << c.text;
}

TEST(OptionsTest, HeadlessOptionsAndProgramArguments) {
  // Values are given both as the next argument and after "=". The repeated --key-at must add to
  // the list in order, not replace the earlier time.
  const ParseResult r = ParseOptions({"--headless", "--seed", "7", "--key-at", "6", "--key-at=20.5", "--break-at", "30",
                                      "--ctrl-break-at", "12.5", "--until", "40", "--trace", "t.txt", "--frames=f", "--screen-dump", "s.json",
                                      "--wav", "w.wav", "--start-mode", "text50", "xx", "/#"});
  // Stops here on an error, so that one bad option does not show up as a string of wrong fields
  // below.
  ASSERT_EQ(r.error, "");
  const Options& o = r.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_EQ(o.key_at, (std::vector<pc::Nanoseconds>{6'000'000'000, 20'500'000'000}));
  EXPECT_EQ(o.break_at, (std::vector<pc::Nanoseconds>{30'000'000'000}));
  EXPECT_EQ(o.ctrl_break_at, (std::vector<pc::Nanoseconds>{12'500'000'000}));
  EXPECT_EQ(o.until, 40'000'000'000);
  EXPECT_EQ(o.trace_path, "t.txt");
  EXPECT_EQ(o.frames_dir, "f");
  EXPECT_EQ(o.screen_dump_path, "s.json");
  EXPECT_EQ(o.wav_path, "w.wav");
  EXPECT_EQ(o.start_mode, pc::StartMode::kText50);
  EXPECT_EQ(o.program_args, (std::vector<std::string>{"xx", "/#"}));
  EXPECT_TRUE(o.warnings.empty());
}

// DOS-style arguments, a lone "-" and everything after "--" go to the program in order.
TEST(OptionsTest, ProgramArgumentsPassThrough) {
  // The --seed after "/#" and "-" is still read as an option: a program argument does not end
  // option parsing, only "--" does, and that mark itself is not passed on. The later "-h"
  // therefore must not set help.
  const ParseResult r = ParseOptions({"/#", "-", "--seed", "3", "--", "--seed", "--sed", "-h", "/x"});
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.options.seed, 3u);
  EXPECT_FALSE(r.options.help);
  EXPECT_EQ(r.options.program_args, (std::vector<std::string>{"/#", "-", "--seed", "--sed", "-h", "/x"}));
}

TEST(OptionsTest, HelpByEitherName) {
  EXPECT_TRUE(ParseOptions({"-h"}).options.help);
  EXPECT_TRUE(ParseOptions({"--help"}).options.help);
  EXPECT_TRUE(ParseOptions({"--version"}).options.version);
}

TEST(OptionsTest, BadCommandLinesAreErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string error;  // a part of the message
  };
  // Edges worth keeping: 4294967296 is 2^32, one more than 32 unsigned bits hold, and must not
  // wrap to 0. A recording start equal to the end (2.5 and 2.5) is refused as well as a later one.
  // With --until 9 and breaks at 4.25 and 6, the break at 4.25 already ends the run before 5, so
  // the message names it.
  const Case cases[] = {
      {{"--sed", "7"}, "unknown option --sed; did you mean --seed?"},
      {{"--head"}, "did you mean --headless?"},
      {{"--screendump", "x"}, "did you mean --screen-dump?"},
      {{"--xyzzy"}, "unknown option --xyzzy"},
      {{"-x"}, "unknown option -x"},
      {{"--headless=no"}, "--headless takes no value"},
      {{"--help=1"}, "--help takes no value"},
      {{"--seed", "x"}, "--seed takes a whole number"},
      {{"--seed", "-1"}, "--seed takes a whole number"},
      {{"--seed", "4294967296"}, "--seed takes a whole number"},
      {{"--seed"}, "--seed needs a value"},
      {{"--key-at", "soon"}, "--key-at takes a time in seconds"},
      {{"--break-at", "1,5"}, "--break-at takes a time in seconds"},
      {{"--ctrl-break-at", "-1"}, "--ctrl-break-at takes a time in seconds"},
      {{"--until"}, "--until needs a value"},
      {{"--trace"}, "--trace needs a value"},
      {{"--trace="}, "--trace needs a value"},
      {{"--start-mode", "vga"}, "--start-mode takes text25, text50 or mode13"},
      {{"--scale", "0"}, "--scale takes a whole number from 1 to 16"},
      {{"--volume", "101"}, "--volume takes a whole number from 0 to 100"},
      // A recording's kind is its name's; one that could hold nothing is refused at once.
      {{"--record", "out.avi"}, "--record makes an MP4 (a name ending in .mp4) or an animated WebP (.webp), not 'out.avi'"},
      {{"--record", "out"}, "--record makes an MP4"},
      {{"--record", "mp4"}, "--record makes an MP4"},
      {{"--until", "1", "--record-from", "100", "--record", "a.mp4"},
       "--record-from 100 is not before the run's end (--until 1): nothing would be recorded"},
      {{"--record", "a.webp", "--record-from", "2.5", "--until", "2.5"}, "--record-from 2.5 is not before the run's end (--until 2.5)"},
      {{"--until", "9", "--break-at", "4.25", "--break-at", "6", "--record-from", "5", "--record", "a.mp4"},
       "(--break-at 4.25)"},
      // Values are shown short and without control characters.
      {{"--start-mode", "\x1b[31mred"}, "not '\\x1b[31mred'"},
      {{"--seed", std::string(5000, '9')}, "not '" + std::string(40, '9') + "...'"},
  };
  for (const Case& c : cases) {
    const std::string error = ParseOptions(c.args).error;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.args[0] << ": " << error;
  }
  // The table looks for a part of the message, so its --xyzzy case would pass even with a
  // suggestion added; its absence needs this check.
  EXPECT_EQ(ParseOptions({"--xyzzy"}).error.find("did you mean"), std::string::npos) << "nothing near";
}

TEST(OptionsTest, RecordingsOfKnownKindsThatCanHoldSomething) {
  // The file ending is matched without regard to case, and 0.999 against an end of 1 is just early
  // enough. Each list needs at least two entries, because the failure message prints the second.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--record", "a.mp4"},
           {"--record", "docs/INTRO.WebP"},
           {"--record", "A.MP4", "--until", "1", "--record-from", "0.999"},
           {"--until", "1", "--record-from", "100"},  // nothing to record, nothing refused
           {"--record", "a.mp4", "--record-from", "100", "--key-at", "1"},  // the end is the program's
       }) {
    EXPECT_EQ(ParseOptions(args).error, "") << args[1];
  }
}

// A long value is cut short, and a long unknown option too; a character is never cut in two.
TEST(OptionsTest, LongValuesAreShownShort) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--key-at", std::string(5000, 'x')}, {"--" + std::string(5000, 'y')}, {"--scale=" + std::string(5000, '1')}}) {
    const std::string error = ParseOptions(args).error;
    EXPECT_LT(error.size(), 200u) << error;
    EXPECT_NE(error.find("..."), std::string::npos) << error;
  }
  // Each é is two bytes in UTF-8, so a cut at 40 bytes would split the first one. The cut moves
  // back to 39, leaving only the letters before the dots.
  const std::string error = ParseOptions({"--start-mode", std::string(39, 'a') + "\u00e9\u00e9"}).error;
  EXPECT_NE(error.find("'" + std::string(39, 'a') + "...'"), std::string::npos) << error;
}

TEST(OptionsTest, WindowOptionsWithHeadlessGetOneWarning) {
  // --scale is given twice but must be named once, and --record must not be named, since it works
  // without a window.
  const ParseResult r = ParseOptions({"--scale", "2", "--headless", "--mute", "--scale", "3", "--record", "x.mp4"});
  ASSERT_EQ(r.error, "");
  // Must be an ASSERT: the next line reads the first warning, which has to exist.
  ASSERT_EQ(r.options.warnings.size(), 1u);
  EXPECT_EQ(r.options.warnings[0], "--scale and --mute work only in the window; ignored with --headless");
  EXPECT_TRUE(ParseOptions({"--scale", "2", "--mute"}).options.warnings.empty()) << "in the window they work";
}

// --help is made from the option table: every option it lists parses, every option
// that parses is listed, each once.
TEST(OptionsTest, HelpListsExactlyTheOptionsThatParse) {
  const std::string help = HelpText();
  std::vector<std::string> listed;
  size_t at = 0;
  while (at < help.size()) {
    const size_t end = help.find('\n', at);
    const std::string line = help.substr(at, end - at);
    // At a last line without a newline, end is npos and adding 1 would wrap to 0, starting the
    // text again without end.
    at = end == std::string::npos ? help.size() : end + 1;
    if (line.rfind("  -", 0) != 0) continue;
    // The names run from the first dash to the next gap of two spaces, where the description
    // starts. Without a gap the length is still huge, and substr stops at the line's end.
    std::string names = line.substr(2, line.find("  ", 2) - 2);
    // Searching from the last dash skips the space after a comma: "-h, --help" stays whole, while
    // "--seed N" would become "--seed". This relies on value names holding no dash.
    names = names.substr(0, names.find(' ', names.rfind('-')));  // without the value's name
    size_t from = 0;
    while (from < names.size()) {
      const size_t comma = names.find(", ", from);
      listed.push_back(names.substr(from, comma - from));
      from = comma == std::string::npos ? names.size() : comma + 2;
    }
  }
  std::vector<std::string> parsed;
  for (const OptionSpec& spec : OptionTable()) {
    parsed.emplace_back(spec.name);
    if (spec.alias != nullptr) parsed.emplace_back(spec.alias);
  }
  // Sorting makes the order in the help irrelevant but keeps duplicates, so a name listed twice
  // still fails the comparison.
  std::sort(listed.begin(), listed.end());
  std::sort(parsed.begin(), parsed.end());
  EXPECT_EQ(listed, parsed);
  for (const std::string& name : parsed) {
    const OptionSpec* spec = nullptr;
    for (const OptionSpec& s : OptionTable()) {
      if (name == s.name || (s.alias != nullptr && name == s.alias)) spec = &s;
    }
    ASSERT_NE(spec, nullptr);
    // "1" only fills the place of a value. Some options may refuse it, so the check below rules
    // out just the unknown option error, not every error.
    const std::vector<std::string> args =
        spec->value_name == nullptr ? std::vector<std::string>{name} : std::vector<std::string>{name, "1"};
    const std::string error = ParseOptions(args).error;
    EXPECT_EQ(error.find("unknown option"), std::string::npos) << name << ": " << error;
  }
}

TEST(OptionsTest, VersionIsGnuStyle) {
  const std::string version = VersionText();
  // A search limited to position 0 tests for a prefix. The newline in it requires the first line
  // to end right after the version.
  EXPECT_EQ(version.rfind(std::string("bbsintro ") + BBSINTRO_VERSION + "\n", 0), 0u);
  EXPECT_NE(version.find("Copyright (C)"), std::string::npos);
  EXPECT_NE(version.find("GPL version 2 or later"), std::string::npos);
}

}  // namespace
}  // namespace host
