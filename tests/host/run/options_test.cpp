#include "host/run/options.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(OptionsTest, SecondsAreDecimalNumbers) {
  struct Case {
    const char* text;
    std::optional<pc::Nanoseconds> ns;
  };
  const Case cases[] = {
      {"6", 6'000'000'000},  {"0.1", 100'000'000}, {"12.5", 12'500'000'000}, {".25", 250'000'000},
      {"7.", 7'000'000'000}, {"0.0000000019", 1},  {"", std::nullopt},        {".", std::nullopt},
      {"-1", std::nullopt},  {"1e3", std::nullopt}, {"2s", std::nullopt},     {"1.2.3", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSeconds(c.text), c.ns) << c.text;
}

TEST(OptionsTest, HeadlessOptionsAndProgramArguments) {
  const ParseResult r = ParseOptions({"--headless", "--seed", "7", "--key-at", "6", "--key-at=20.5", "--break-at", "30",
                                      "--until", "40", "--trace", "t.txt", "--frames=f", "--screen-dump", "s.json",
                                      "--wav", "w.wav", "--start-mode", "text50", "xx", "--odd", "/#"});
  ASSERT_EQ(r.error, "");
  const Options& o = r.options;
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.seed, 7u);
  EXPECT_EQ(o.key_at, (std::vector<pc::Nanoseconds>{6'000'000'000, 20'500'000'000}));
  EXPECT_EQ(o.break_at, (std::vector<pc::Nanoseconds>{30'000'000'000}));
  EXPECT_EQ(o.until, 40'000'000'000);
  EXPECT_EQ(o.trace_path, "t.txt");
  EXPECT_EQ(o.frames_dir, "f");
  EXPECT_EQ(o.screen_dump_path, "s.json");
  EXPECT_EQ(o.wav_path, "w.wav");
  EXPECT_EQ(o.start_mode, pc::StartMode::kText50);
  // Unknown options are passed on in order, with a warning.
  EXPECT_EQ(o.program_args, (std::vector<std::string>{"xx", "--odd", "/#"}));
  ASSERT_EQ(o.warnings.size(), 1u);
}

TEST(OptionsTest, MalformedValuesAreErrors) {
  const std::vector<std::vector<std::string>> bad = {
      {"--seed", "x"},        {"--seed", "-1"},         {"--seed", "4294967296"}, {"--seed"},
      {"--key-at", "soon"},   {"--until"},              {"--trace"},              {"--trace="},
      {"--start-mode", "vga"}, {"--scale", "0"},         {"--volume", "101"},      {"--break-at", "1,5"},
  };
  for (const auto& args : bad) EXPECT_NE(ParseOptions(args).error, "") << args[0];
}

TEST(OptionsTest, HelpListsEveryOptionWithItsDefault) {
  const std::string help = HelpText();
  for (const char* option : {"--headless", "--seed", "--key-at", "--break-at", "--until", "--trace", "--frames",
                             "--screen-dump", "--wav", "--record", "--start-mode", "--scale", "--fullscreen", "--mute",
                             "--volume", "--help", "--version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  EXPECT_NE(help.find("default"), std::string::npos);
}

}  // namespace
}  // namespace host
