// The song checks: what the kit can play passes, each fault is named; and a song's length
// as the kit plays it.
#include "host/board/song_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "intro/assets/song_image.h"
#include "pc/music/hsc_format.h"

namespace host {
namespace {

namespace hsc = pc::hsc;

// The compiled-in song's records and patterns, with an order list of our own.
std::vector<uint8_t> Song(size_t patterns, std::vector<uint8_t> order) {
  std::vector<uint8_t> song(hsc::kPatternOffset + patterns * hsc::kPatternSize, 0);
  std::copy_n(SongImage.begin(), hsc::kOrderOffset, song.begin());
  order.resize(hsc::kOrderLength, 0xFF);
  std::copy(order.begin(), order.end(), song.begin() + hsc::kOrderOffset);
  return song;
}

TEST(SongCheckTest, WhatTheKitPlaysPasses) {
  EXPECT_EQ(CheckSong(SongImage.data(), SongImage.size()), "");
  // A jump back to position 1, unreachable entries naming anything at all.
  const std::vector<uint8_t> jump = Song(2, {0, 1, 0, 0x81, 40, 0x90});
  EXPECT_EQ(CheckSong(jump.data(), jump.size()), "");
  // No end mark: position 50 is played, then position 0 again.
  const std::vector<uint8_t> full = Song(1, std::vector<uint8_t>(hsc::kOrderLength, 0));
  EXPECT_EQ(CheckSong(full.data(), full.size()), "");
  const std::vector<uint8_t> most = Song(50, {49});
  EXPECT_EQ(CheckSong(most.data(), most.size()), "");
}

TEST(SongCheckTest, EachFaultIsNamed) {
  struct Case {
    const char* what;
    std::vector<uint8_t> song;
    const char* says;
  };
  std::vector<uint8_t> partial = Song(2, {0, 1});
  partial.resize(partial.size() - 10);
  const Case cases[] = {
      {"too small", std::vector<uint8_t>(100, 0), "at least one pattern"},
      {"no pattern", Song(0, {0}), "at least one pattern"},
      {"part of a pattern", partial, "1 whole patterns and 1142 bytes"},
      {"51 patterns", Song(51, {0}), "holds 51 patterns"},
      {"a pattern not held", Song(2, {0, 1, 2}), "order position 2 names pattern 2"},
      {"position 0 a jump", Song(2, {0x81, 1}), "order position 0 holds the jump 81h"},
      {"a jump onto a jump", Song(2, {0, 0x83, 1, 0x80}), "the target of the jump at position 1"},
      {"a jump onto a pattern not held", Song(2, {0, 1, 0x84, 0, 7}), "order position 4 (the target of the jump at position 2) names pattern 7"},
  };
  for (const Case& c : cases) {
    const std::string reason = CheckSong(c.song.data(), c.song.size());
    EXPECT_NE(reason.find(c.says), std::string::npos) << c.what << ": " << reason;
  }
}

TEST(SongCheckTest, LengthOfAPassAsTheKitPlaysIt) {
  // 128 rows at two ticks a row.
  const SongFacts built_in = MeasureSong(SongImage.data(), SongImage.size());
  EXPECT_EQ(built_in.patterns, 2u);
  EXPECT_NEAR(built_in.pass_seconds, 256 * 65536.0 / 1193182.0, 1e-9);
  // One empty pattern at the start speed, then one whose first row sets speed 4 (F3h) and
  // whose row 15 breaks to the next position (01h): 64 x 2 + 16 x 4 ticks.
  std::vector<uint8_t> song = Song(2, {0, 1});
  song[hsc::CellOffset(1, 0, 0) + 1] = 0xF3;
  song[hsc::CellOffset(1, 15, 0) + 1] = 0x01;
  const SongFacts changed = MeasureSong(song.data(), song.size());
  EXPECT_NEAR(changed.pass_seconds, (128 + 64) * 65536.0 / 1193182.0, 1e-9);
}

}  // namespace
}  // namespace host
