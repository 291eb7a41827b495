// The page's URL parameters: the command line's meanings, the page's own switches, and
// one clear line for anything unknown or malformed.
#include "host/web/url_params.h"

#include <gtest/gtest.h>

#include "host/board/board.h"
#include "host/board/board_link.h"

namespace host::web {
namespace {

// Feeds query strings to ParsePageQuery and checks either the settings or the error text it
// returns. An empty error means success, so the good queries assert that before reading any
// setting. TakePageFragment works on settings that already exist, so the board test parses a query
// first and then checks what the fragment changed.
constexpr pc::Nanoseconds kSecond = pc::kNanosecondsPerSecond;

TEST(UrlParamsTest, GoodQueriesTakeTheCommandLinesMeanings) {
  const PageSettingsResult plain = ParsePageQuery("");
  ASSERT_EQ(plain.error, "");
  EXPECT_FALSE(plain.settings.fast);
  EXPECT_FALSE(plain.settings.report);
  EXPECT_FALSE(plain.settings.options.seed.has_value());
  EXPECT_EQ(plain.settings.options.start_mode, pc::StartMode::kText25);

  // The leading question mark is optional, and the empty pieces after the last ampersands are
  // skipped. A repeated key-at adds a time, in the order given: 8.25 becomes eight seconds plus a
  // quarter of kSecond, exact in whole nanoseconds.
  const PageSettingsResult r = ParsePageQuery("?seed=7&key-at=6&key-at=8.25&fast=1&report=1&&");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.settings.options.seed, 7u);
  EXPECT_EQ(r.settings.options.key_at, (std::vector<pc::Nanoseconds>{6 * kSecond, 8 * kSecond + kSecond / 4}));
  EXPECT_TRUE(r.settings.fast);
  EXPECT_TRUE(r.settings.report);
  EXPECT_FALSE(r.settings.options.mute);

  // Values are decoded before they are matched: %35%30 is "50", which makes text50. A bare mute
  // counts as on.
  const PageSettingsResult s = ParsePageQuery("break-at=3&until=12.5&start-mode=text%35%30&mute");
  ASSERT_EQ(s.error, "");
  EXPECT_EQ(s.settings.options.break_at, (std::vector<pc::Nanoseconds>{3 * kSecond}));
  EXPECT_EQ(s.settings.options.until, 12 * kSecond + kSecond / 2);
  EXPECT_EQ(s.settings.options.start_mode, pc::StartMode::kText50);
  EXPECT_TRUE(s.settings.options.mute);

  const PageSettingsResult off = ParsePageQuery("mute=0&fast=0&report=");
  ASSERT_EQ(off.error, "");
  EXPECT_FALSE(off.settings.options.mute);
  EXPECT_FALSE(off.settings.fast);
  EXPECT_TRUE(off.settings.report);  // present without a value, as a switch
}

TEST(UrlParamsTest, BadQueriesAreRefusedWithOneLine) {
  struct Case {
    const char* query;
    // Looked for inside the error, so a case may give just the part that matters to it.
    const char* message;
  };
  const Case cases[] = {
      {"seed=abc", "URL parameter seed takes a whole number from 0 to 4294967295, not 'abc'"},
      {"seed=-1", "URL parameter seed takes a whole number"},
      {"key-at", "URL parameter key-at needs a value (key-at=...)"},
      {"key-at=", "URL parameter key-at needs a value"},
      {"until=5s", "URL parameter until takes a time in seconds"},
      {"start-mode=mode12", "URL parameter start-mode takes text25, text50 or mode13, not 'mode12'"},
      {"fast=yes", "URL parameter fast takes 1 or 0, not 'yes'"},
      {"colour=1", "unknown URL parameter 'colour' (known: seed, key-at, break-at, until, start-mode, mute, fast, "
                   "report)"},
      {"seed=7&trace=out.txt", "unknown URL parameter 'trace'"},
      {"headless", "unknown URL parameter 'headless'"},
      {"seed=1%zz", "URL parameter seed has a malformed % escape in '1%zz'"},
      {"seed=1%4", "malformed % escape"},
      {"se%g=1", "malformed % escape"},
      {"seed=1%0a2", "URL parameter seed takes a whole number from 0 to 4294967295, not '1\\x0a2'"},
  };
  for (const Case& c : cases) {
    const PageSettingsResult r = ParsePageQuery(c.query);
    EXPECT_NE(r.error.find(c.message), std::string::npos) << c.query << ": " << r.error;
    // The case seed=1%0a2 decodes to a real line break; the message has to show it as \x0a to stay
    // on one line.
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << c.query;
  }
}

TEST(UrlParamsTest, DecodingUndoesWhatBrowsersEncode) {
  std::string out;
  EXPECT_TRUE(DecodeQueryComponent("a+b%20c%2Bd%3d", out));
  EXPECT_EQ(out, "a b c+d=");
  // An escape needs two hex digits: here none, one, and a first one that is not hex.
  EXPECT_FALSE(DecodeQueryComponent("%", out));
  EXPECT_FALSE(DecodeQueryComponent("%a", out));
  EXPECT_FALSE(DecodeQueryComponent("%g0", out));
}

TEST(UrlParamsTest, TheFragmentsBoardGoesIntoTheOptionsAndABadOneLeavesThemAlone) {
  Board board = BuiltInBoard();
  // 0xB0 lies outside ASCII, so the link has to carry code page bytes too.
  board.scroll = {'H', 'i', 0xB0};
  PageSettingsResult r = ParsePageQuery("seed=7");
  ASSERT_EQ(TakePageFragment(BoardLinkFragment(board), r.settings), "");
  ASSERT_NE(r.settings.options.board, nullptr);
  // Comparing the packed bytes covers what PackBoard writes without naming each field here.
  EXPECT_EQ(PackBoard(*r.settings.options.board), PackBoard(board));
  EXPECT_EQ(r.settings.options.seed, 7u);

  PageSettingsResult bad = ParsePageQuery("seed=7");
  const std::string error = TakePageFragment("#board=AAAA", bad.settings);
  EXPECT_NE(error.find("the board in the address: "), std::string::npos) << error;
  EXPECT_EQ(bad.settings.options.board, nullptr);
  // An empty fragment is no error; the board stays unset.
  EXPECT_EQ(TakePageFragment("", bad.settings), "");
  EXPECT_EQ(bad.settings.options.board, nullptr);
}

}  // namespace
}  // namespace host::web
