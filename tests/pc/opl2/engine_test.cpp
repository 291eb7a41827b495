// The fast engine held to the plain reference: its block path on random
// register streams within what it covers and on every vector it covers, and
// its hand-over to the reference and back on streams that switch rhythm mode
// and the reference-behaviour switches at random samples.
#include "pc/opl2/engine.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "pc/opl2/stream_render.h"

namespace pc {
namespace {

struct StreamShape {
  bool rhythm = false;  // may BDh turn rhythm mode on
};

// A random stream: registers drawn from every group (operators, channels, the
// global ones), keys switched often enough that envelopes run through all their
// states, writes spaced from 0 to a few hundred samples, so that the engine
// renders runs of every length between them.
tools::Opl2Stream RandomStream(std::mt19937& random, StreamShape shape) {
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> gap_kind(0, 9);
  std::uniform_int_distribution<int> slot_of(0, 17);
  std::uniform_int_distribution<int> channel_of(0, 8);
  tools::Opl2Stream stream;
  stream.sample_count = 2500 + static_cast<uint64_t>(byte(random)) * 8;
  uint64_t at = 0;
  auto write = [&](int reg, int value) {
    stream.writes.push_back({at, static_cast<uint8_t>(reg), static_cast<uint8_t>(value)});
  };
  // Start with a few voices set up and sounding, so that most streams are loud.
  for (int ch = 0; ch < 9; ++ch) {
    const int mod = Opl2Registers::OffsetOfSlot(Opl2Registers::ModulatorSlot(ch));
    for (int base : {0x20, 0x40, 0x60, 0x80, 0xE0}) {
      write(base + mod, byte(random));
      write(base + mod + 3, base == 0x40 ? byte(random) & 0xDF : byte(random));
    }
    write(0xA0 + ch, byte(random));
    write(0xC0 + ch, byte(random));
    write(0xB0 + ch, byte(random) | 0x20);
  }
  while (true) {
    const int kind = gap_kind(random);
    at += kind < 3 ? 0 : kind < 8 ? static_cast<uint64_t>(byte(random) % 40) : static_cast<uint64_t>(byte(random) * 2);
    if (at >= stream.sample_count) break;
    const int pick = byte(random) % 16;
    if (pick < 7) {
      const int bases[] = {0x20, 0x40, 0x60, 0x80, 0xE0};
      write(bases[byte(random) % 5] + Opl2Registers::OffsetOfSlot(slot_of(random)), byte(random));
    } else if (pick < 12) {
      const int bases[] = {0xA0, 0xB0, 0xB0, 0xC0};
      write(bases[byte(random) % 4] + channel_of(random), byte(random));
    } else if (pick < 14) {
      // Depths and drum keys; rhythm mode itself only where the shape allows.
      write(0xBD, shape.rhythm ? byte(random) : byte(random) & ~0x20);
    } else if (pick < 15) {
      write(0x08, byte(random) & 0x40);
    } else {
      // Now and then a register outside the map: nothing may change.
      const int strays[] = {0x26, 0x3F, 0xA9, 0xB9, 0xBE, 0xC9, 0xF6, 0x05};
      write(strays[byte(random) % 8], byte(random));
    }
  }
  return stream;
}

// Switches drawn at random, each off one time in five; `minus_one` fixed
// where the block path must keep the stream.
Opl2Quirks RandomQuirks(std::mt19937& random, bool may_leave_out_silent) {
  std::bernoulli_distribution off(0.2);
  Opl2Quirks quirks;
  quirks.delayed_carriers_ch7_to_9 = !off(random);
  quirks.silent_operator_minus_one = !(may_leave_out_silent && off(random));
  quirks.rhythm_doubling = !off(random);
  quirks.note_select_latched = !off(random);
  quirks.noise_36_steps = !off(random);
  quirks.cymbal_phase_80h = !off(random);
  return quirks;
}

void ExpectEngineMatchesReference(const tools::Opl2Stream& stream, const std::vector<QuirksChange>& changes,
                                  int index) {
  const std::vector<int16_t> reference = RenderWithReference(stream, changes);
  const std::vector<int16_t> engine = RenderWithEngine(stream, changes);
  const size_t at = FirstDifference(engine, reference);
  ASSERT_EQ(at, engine.size()) << "stream " << index << ": engine " << engine[at] << ", reference "
                               << reference[at] << " at sample " << at << " of " << engine.size();
}

TEST(Opl2Engine, BlockPathAgreesWithTheReferenceOnRandomStreams) {
  std::mt19937 random(1400);
  for (int i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    const tools::Opl2Stream stream = RandomStream(random, {.rhythm = false});
    // Mostly the reference's behaviour; one stream in five with some of the
    // switches the block path covers off.
    const Opl2Quirks quirks = i % 5 == 4 ? RandomQuirks(random, false) : Opl2Quirks{};
    ExpectEngineMatchesReference(stream, {{0, quirks}}, i);
  }
}

bool TurnsRhythmOn(const tools::Opl2Stream& stream) {
  return std::any_of(stream.writes.begin(), stream.writes.end(),
                     [](const tools::Opl2StreamWrite& w) { return w.reg == 0xBD && (w.value & 0x20) != 0; });
}

TEST(Opl2Engine, BlockPathReproducesEveryVectorItCovers) {
  int covered = 0;
  ForEachVector([&](const tools::Opl2Stream& stream, const std::vector<int16_t>& recorded) {
    if (TurnsRhythmOn(stream)) return;
    ExpectSameSamples(RenderWithEngine(stream), recorded);
    ++covered;
  });
  EXPECT_GT(covered, 0);
}

// Rhythm mode on and off at random writes, and the switches changed at
// random samples: every hand-over in either direction, mid-stream, with
// envelopes, phases, counters, noise and the rhythm latches in flight.
TEST(Opl2Engine, HandOverAgreesWithTheReferenceOnRandomStreams) {
  std::mt19937 random(2024);
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(i);
    const tools::Opl2Stream stream = RandomStream(random, {.rhythm = true});
    std::vector<QuirksChange> changes;
    std::uniform_int_distribution<uint64_t> sample_of(1, stream.sample_count - 1);
    for (int c = 0; c < 4; ++c) changes.push_back({sample_of(random), RandomQuirks(random, true)});
    std::sort(changes.begin(), changes.end(),
              [](const QuirksChange& a, const QuirksChange& b) { return a.sample < b.sample; });
    changes.insert(changes.begin(), QuirksChange{0, i % 2 == 0 ? Opl2Quirks{} : RandomQuirks(random, true)});
    ExpectEngineMatchesReference(stream, changes, i);
  }
}

// The chip face's timers count the engine's samples, whichever path made them.
TEST(Opl2Engine, CountsTheSamplesOfEitherPath) {
  Opl2Engine engine;
  std::vector<int16_t> out(300);
  engine.Generate(out.data(), 100);
  engine.Write(0xBD, 0x20);  // rhythm mode: the reference makes the samples
  engine.Generate(out.data(), 120);
  EXPECT_EQ(engine.samples_generated(), 220u);
  engine.Write(0xBD, 0x00);
  engine.Generate(out.data(), 80);
  EXPECT_EQ(engine.samples_generated(), 300u);
}

}  // namespace
}  // namespace pc
