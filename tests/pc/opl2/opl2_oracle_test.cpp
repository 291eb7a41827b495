// The engine's fast path held to the plain per-stage oracle: the oracle
// reproduces every reference vector, and engine and oracle agree sample for
// sample on random register streams that reach every register, rhythm mode,
// the reference-behaviour switches and writes from one sample to the next.
#include "pc/opl2/opl2_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/opl2_stream.h"
#include "pc/opl2/engine.h"
#include "pc/opl2/pcm_file.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

std::vector<int16_t> RenderWithOracle(const tools::Opl2Stream& stream, const Opl2Quirks& quirks = {}) {
  Opl2Oracle oracle(quirks);
  std::vector<int16_t> out;
  out.reserve(stream.sample_count);
  size_t next = 0;
  for (uint64_t n = 0; n < stream.sample_count; ++n) {
    for (; next < stream.writes.size() && stream.writes[next].sample == n; ++next) {
      oracle.Write(stream.writes[next].reg, stream.writes[next].value);
    }
    out.push_back(oracle.Sample());
  }
  return out;
}

// The engine renders up to each write and then applies it, as the machine drives it.
std::vector<int16_t> RenderWithEngine(const tools::Opl2Stream& stream, const Opl2Quirks& quirks = {},
                                      bool block_path = true) {
  Opl2Engine engine;
  engine.SetQuirks(quirks);
  engine.SetBlockPath(block_path);
  std::vector<int16_t> out(stream.sample_count);
  uint64_t done = 0;
  for (const tools::Opl2StreamWrite& w : stream.writes) {
    engine.Generate(out.data() + done, w.sample - done);
    done = w.sample;
    engine.Write(w.reg, w.value);
  }
  engine.Generate(out.data() + done, stream.sample_count - done);
  return out;
}

size_t FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
}

// Calls check(name, stream, reference) for every reference vector; false when there are none.
template <typename Check>
bool ForEachVector(Check check) {
  const fs::path dir = OPL2_VECTORS_DIR;
  if (!fs::is_directory(dir)) return false;
  int checked = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".regs") continue;
    SCOPED_TRACE(entry.path().stem().string());
    std::ifstream in(entry.path());
    tools::Opl2Stream stream;
    tools::Opl2StreamError error;
    EXPECT_TRUE(tools::ParseOpl2Stream(in, &stream, &error)) << error.line << ": " << error.message;
    check(stream, ReadPcm(fs::path(entry.path()).replace_extension(".pcm")));
    ++checked;
  }
  return checked > 0;
}

void ExpectSameSamples(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference) {
  ASSERT_EQ(ours.size(), reference.size());
  const size_t at = FirstDifference(ours, reference);
  EXPECT_EQ(at, ours.size()) << "ours " << ours[at] << ", reference " << reference[at] << " at sample " << at;
}

TEST(Opl2Oracle, ReproducesEveryReferenceVector) {
  const bool any = ForEachVector([](const tools::Opl2Stream& stream, const std::vector<int16_t>& reference) {
    ExpectSameSamples(RenderWithOracle(stream), reference);
  });
  if (!any) GTEST_SKIP() << "OPL2 reference vectors not found at " << OPL2_VECTORS_DIR;
}

// The chip's own vector test runs the block path, where it applies; this one
// holds the one-sample path to the vectors too.
TEST(Opl2Oracle, OneSamplePathReproducesEveryReferenceVector) {
  const bool any = ForEachVector([](const tools::Opl2Stream& stream, const std::vector<int16_t>& reference) {
    ExpectSameSamples(RenderWithEngine(stream, {}, false), reference);
  });
  if (!any) GTEST_SKIP() << "OPL2 reference vectors not found at " << OPL2_VECTORS_DIR;
}

// A random stream: registers drawn from every group (operators, channels, the
// global ones), keys switched often enough that envelopes run through all their
// states, writes spaced from 0 to a few hundred samples, so that the engine
// renders runs of every length between them.
tools::Opl2Stream RandomStream(std::mt19937& random) {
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
      write(0xBD, byte(random));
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

TEST(Opl2Oracle, FastPathAgreesWithTheOracleOnRandomStreams) {
  std::mt19937 random(1400);
  std::bernoulli_distribution flip(0.2);
  for (int i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    const tools::Opl2Stream stream = RandomStream(random);
    // Mostly the reference's behaviour; one stream in five with some switches off.
    Opl2Quirks quirks;
    if (i % 5 == 4) {
      quirks.delayed_carriers_ch7_to_9 = !flip(random);
      quirks.silent_operator_minus_one = !flip(random);
      quirks.rhythm_doubling = !flip(random);
      quirks.note_select_latched = !flip(random);
      quirks.noise_36_steps = !flip(random);
      quirks.cymbal_phase_80h = !flip(random);
    }
    const std::vector<int16_t> oracle = RenderWithOracle(stream, quirks);
    // The melodic block path where it applies, and the one-sample path everywhere.
    for (const bool block_path : {true, false}) {
      const std::vector<int16_t> engine = RenderWithEngine(stream, quirks, block_path);
      const size_t at = FirstDifference(engine, oracle);
      ASSERT_EQ(at, engine.size()) << "stream " << i << (block_path ? " (block path)" : " (one-sample path)")
                                   << ": engine " << engine[at] << ", oracle " << oracle[at] << " at sample " << at
                                   << " of " << engine.size();
    }
  }
}

}  // namespace
}  // namespace pc
