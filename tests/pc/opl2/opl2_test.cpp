// The OPL2 against its reference vectors, plus what the vectors do not show:
// the status register and timers, the waveform-select gate, the output
// converter and the reference-behaviour switches.
#include "pc/opl2/opl2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/opl2_stream.h"
#include "pc/opl2/pcm_file.h"

namespace pc {
namespace {

namespace fs = std::filesystem;
using tools::Opl2Stream;
using tools::Opl2StreamError;
using tools::Opl2StreamWrite;
using tools::ParseOpl2Stream;
using tools::RenderOpl2Stream;

Opl2Stream ParseStreamText(const std::string& text) {
  std::istringstream in(text);
  Opl2Stream stream;
  Opl2StreamError error;
  EXPECT_TRUE(ParseOpl2Stream(in, &stream, &error)) << "line " << error.line << ": " << error.message;
  return stream;
}

// What went wrong at the first differing sample: the values around it, the
// writes just before it and every channel's registers as they stood then.
std::string DescribeMismatch(const Opl2Stream& stream, const std::vector<int16_t>& ours,
                             const std::vector<int16_t>& reference, size_t index) {
  std::ostringstream text;
  text << "first difference at sample " << index << ": ours " << ours[index] << ", reference "
       << reference[index] << "\n  samples " << (index >= 3 ? index - 3 : 0) << "..: ours";
  const size_t from = index >= 3 ? index - 3 : 0;
  const size_t to = std::min(ours.size(), index + 4);
  for (size_t i = from; i < to; ++i) text << ' ' << ours[i];
  text << " / reference";
  for (size_t i = from; i < to; ++i) text << ' ' << reference[i];
  text << "\n  last writes before it:";
  int shown = 0;
  Opl2Registers registers;
  for (auto it = stream.writes.rbegin(); it != stream.writes.rend() && shown < 6; ++it) {
    if (it->sample > index) continue;
    char buf[48];
    std::snprintf(buf, sizeof buf, " [%llu %02x %02x]", static_cast<unsigned long long>(it->sample),
                  it->reg, it->value);
    text << buf;
    ++shown;
  }
  for (const Opl2StreamWrite& w : stream.writes) {
    if (w.sample <= index) registers.Store(w.reg, w.value);
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "\n  registers then: 01 %02x 08 %02x bd %02x", registers.Raw(0x01),
                registers.Raw(0x08), registers.Raw(0xBD));
  text << buf;
  for (int ch = 0; ch < Opl2Registers::kChannels; ++ch) {
    std::snprintf(buf, sizeof buf, "\n    channel %d: a0 %02x b0 %02x c0 %02x", ch + 1, registers.Raw(static_cast<uint8_t>(0xA0 + ch)),
                  registers.Raw(static_cast<uint8_t>(0xB0 + ch)), registers.Raw(static_cast<uint8_t>(0xC0 + ch)));
    text << buf;
    for (int slot : {Opl2Registers::ModulatorSlot(ch), Opl2Registers::CarrierSlot(ch)}) {
      const uint8_t offset = Opl2Registers::OffsetOfSlot(slot);
      text << (Opl2Registers::IsCarrierSlot(slot) ? "; carrier" : "; modulator");
      for (int base : {0x20, 0x40, 0x60, 0x80, 0xE0}) {
        std::snprintf(buf, sizeof buf, " %02x", registers.Raw(static_cast<uint8_t>(base + offset)));
        text << buf;
      }
    }
  }
  return text.str();
}

TEST(Opl2Vectors, EveryVectorMatchesTheReferenceSampleForSample) {
  const fs::path dir = OPL2_VECTORS_DIR;
  ASSERT_TRUE(fs::is_directory(dir)) << "the build unpacks the reference vectors into " << dir.string();
  std::vector<fs::path> vectors;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() == ".regs") vectors.push_back(entry.path());
  }
  std::sort(vectors.begin(), vectors.end());
  ASSERT_FALSE(vectors.empty()) << "no .regs files in " << dir.string();

  for (const fs::path& regs : vectors) {
    const std::string name = regs.stem().string();
    SCOPED_TRACE(name);
    std::ifstream in(regs);
    Opl2Stream stream;
    Opl2StreamError error;
    ASSERT_TRUE(ParseOpl2Stream(in, &stream, &error)) << name << ".regs:" << error.line << ": " << error.message;
    const std::vector<int16_t> reference = ReadPcm(fs::path(regs).replace_extension(".pcm"));
    ASSERT_EQ(reference.size(), stream.sample_count) << name << ".pcm length differs from '# samples'";

    Opl2 chip;
    const std::vector<int16_t> ours = RenderOpl2Stream(stream, chip);
    const auto [ours_it, ref_it] = std::mismatch(ours.begin(), ours.end(), reference.begin());
    if (ours_it != ours.end()) {
      const size_t index = static_cast<size_t>(ours_it - ours.begin());
      ADD_FAILURE() << name << ": " << DescribeMismatch(stream, ours, reference, index);
    }
  }
}

// --- Status register and timers -------------------------------------------

void Write(Opl2& chip, uint8_t reg, uint8_t value) {
  chip.WriteAddress(reg);
  chip.WriteData(value);
}

void Advance(Opl2& chip, size_t samples) {
  std::vector<int16_t> buffer(samples);
  chip.Generate(buffer.data(), buffer.size());
}

TEST(Opl2Status, AdlibDetectionSequenceSeesTimerOneOverflow) {
  Opl2 chip;
  Advance(chip, 1234);  // the divider is free-running: start at an arbitrary sample
  Write(chip, 0x04, 0x60);
  Write(chip, 0x04, 0x80);
  const uint8_t s1 = chip.ReadStatus();
  Write(chip, 0x02, 0xFF);
  Write(chip, 0x04, 0x21);
  // Wait 80 us by polling, as programs do; the machine renders up to "now"
  // before each read. Reads of 389h change nothing.
  uint8_t s2 = 0;
  for (int i = 0; i < 4; ++i) {
    Advance(chip, 1);
    EXPECT_EQ(chip.ReadData(), 0xFF);
    s2 = chip.ReadStatus();
  }
  Write(chip, 0x04, 0x60);
  Write(chip, 0x04, 0x80);
  EXPECT_EQ(s1 & 0xE0, 0x00);
  EXPECT_EQ(s2 & 0xE0, 0xC0);
  EXPECT_EQ(s1, 0x06);  // bits 2-1 tell an OPL2 from its successor
  EXPECT_EQ(s2, 0xC6);
  EXPECT_EQ(chip.ReadStatus(), 0x06);
}

TEST(Opl2Status, TimerOverflowComesAfterPresetCountOfTicks) {
  struct Case {
    const char* what;
    uint8_t preset_reg;
    uint8_t preset;
    uint8_t control;        // value written to 04h
    size_t start_sample;    // samples rendered before the start write
    size_t samples_clear;   // flag still clear after this many samples
    uint8_t status_after;   // status one sample later
  };
  const Case cases[] = {
      // Timer 1 ticks at the end of every 4th sample (counted from reset).
      {"T1 FFh from a tick boundary", 0x02, 0xFF, 0x01, 0, 3, 0xC6},
      {"T1 FFh just before a tick", 0x02, 0xFF, 0x01, 3, 0, 0xC6},
      {"T1 FEh", 0x02, 0xFE, 0x01, 0, 7, 0xC6},
      {"T1 00h", 0x02, 0x00, 0x01, 0, 1023, 0xC6},
      // Timer 2 ticks every 16 samples.
      {"T2 FFh", 0x03, 0xFF, 0x02, 0, 15, 0xA6},
      {"T2 F0h mid-period", 0x03, 0xF0, 0x02, 5, 16 * 16 - 5 - 1, 0xA6},
      // A masked timer runs but its flag stays clear.
      {"T1 masked", 0x02, 0xFF, 0x41, 0, 3, 0x06},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Opl2 chip;
    Advance(chip, c.start_sample);
    Write(chip, c.preset_reg, c.preset);
    Write(chip, 0x04, c.control);
    Advance(chip, c.samples_clear);
    EXPECT_EQ(chip.ReadStatus(), 0x06);
    Advance(chip, 1);
    EXPECT_EQ(chip.ReadStatus(), c.status_after);
  }
}

TEST(Opl2Status, ResetBitClearsFlagsAndTimerKeepsRunning) {
  Opl2 chip;
  Write(chip, 0x02, 0xFE);  // overflow every 2 ticks = 8 samples
  Write(chip, 0x03, 0xFF);
  Write(chip, 0x04, 0x03);
  Advance(chip, 16);
  EXPECT_EQ(chip.ReadStatus(), 0xE6);
  Write(chip, 0x04, 0x80);  // clears both flags; the rest of this write is ignored
  EXPECT_EQ(chip.ReadStatus(), 0x06);
  Advance(chip, 8);
  EXPECT_EQ(chip.ReadStatus(), 0xC6);  // timer 1 still runs and overflows again
  Write(chip, 0x04, 0x40 | 0x03);      // masking timer 1 holds its flag clear
  EXPECT_EQ(chip.ReadStatus(), 0x06);
  Advance(chip, 16);
  EXPECT_EQ(chip.ReadStatus(), 0xA6);
  Write(chip, 0x04, 0x00);  // both stopped
  Write(chip, 0x04, 0x80);
  Advance(chip, 1000);
  EXPECT_EQ(chip.ReadStatus(), 0x06);
}

// --- Waveform select enable -------------------------------------------------

// One FM note on channel 1 whose carrier waveform is written before the key-on.
std::vector<int16_t> RenderNote(bool gate, bool wse, uint8_t carrier_ws, bool clear_wse_midway) {
  Opl2 chip;
  chip.SetWaveformSelectGate(gate);
  if (wse) Write(chip, 0x01, 0x20);
  const std::pair<uint8_t, uint8_t> setup[] = {{0x20, 0x01}, {0x40, 0x10}, {0x60, 0xF0}, {0x80, 0x0F},
                                               {0x23, 0x01}, {0x43, 0x00}, {0x63, 0xF0}, {0x83, 0x0F},
                                               {0xC0, 0x04}, {0xA0, 0x41}, {0xB0, 0x31}};
  Write(chip, 0xE3, carrier_ws);
  for (const auto& [reg, value] : setup) Write(chip, reg, value);
  std::vector<int16_t> out(4000);
  chip.Generate(out.data(), 2000);
  if (clear_wse_midway) Write(chip, 0x01, 0x00);
  chip.Generate(out.data() + 2000, 2000);
  return out;
}

TEST(Opl2WaveformSelect, WithoutEnableBitEveryOperatorPlaysSine) {
  const std::vector<int16_t> sine = RenderNote(true, true, 0, false);
  const std::vector<int16_t> quarter = RenderNote(true, true, 3, false);
  ASSERT_NE(sine, quarter);
  // 01h bit 5 clear: the E3h write is ignored.
  EXPECT_EQ(RenderNote(true, false, 3, false), sine);
  // Clearing the bit later keeps the waveform already selected.
  EXPECT_EQ(RenderNote(true, true, 3, true), quarter);
  // With the gate switched off (as the reference) the write always applies.
  EXPECT_EQ(RenderNote(false, false, 3, false), quarter);
}

// --- Output converter -----------------------------------------------------------

TEST(Opl2OutputConverter, KeepsTenSignificantBits) {
  const std::pair<int16_t, int16_t> cases[] = {
      {0, 0},         {1, 1},           {-1, -1},         {511, 511},       {-512, -512},
      {512, 512},     {513, 512},       {1023, 1022},     {-513, -514},     {1024, 1024},
      {1027, 1024},   {-1025, -1028},   {4095, 4088},     {12345, 12320},   {-12345, -12352},
      {32767, 32704}, {-32768, -32768}, {16384, 16384},   {16383, 16352},   {-16385, -16448},
  };
  for (const auto& [in, expected] : cases) {
    EXPECT_EQ(Opl2::ConvertOutput(in), expected) << "input " << in;
  }
}

TEST(Opl2OutputConverter, AppliesToGeneratedSamplesWhenOn) {
  const Opl2Stream stream = ParseStreamText(
      "0 01 20\n0 20 01\n0 40 00\n0 60 f0\n0 80 0f\n0 23 01\n0 43 00\n0 63 f0\n0 83 0f\n"
      "0 c0 0f\n0 a0 41\n0 b0 31\n# samples 3000\n");
  Opl2 plain;
  const std::vector<int16_t> raw = RenderOpl2Stream(stream, plain);
  Opl2 converted;
  converted.SetOutputConverter(true);
  const std::vector<int16_t> dac = RenderOpl2Stream(stream, converted);
  ASSERT_EQ(raw.size(), dac.size());
  size_t changed = 0;
  for (size_t i = 0; i < raw.size(); ++i) {
    EXPECT_EQ(dac[i], Opl2::ConvertOutput(raw[i])) << "sample " << i;
    changed += dac[i] != raw[i];
  }
  EXPECT_GT(changed, 0u);
}

// --- Reference-behaviour switches -------------------------------------------------

// Channel 9 alone (carrier slot 17): with the delay switched off, its output
// comes one sample earlier.
TEST(Opl2Quirks, CarrierDelayOfChannelsSevenToNine) {
  const Opl2Stream stream = ParseStreamText(
      "0 01 20\n0 32 00\n0 52 3f\n0 72 00\n0 35 01\n0 55 00\n0 75 f0\n0 95 0f\n"
      "0 c8 00\n0 a8 81\n0 b8 2d\n# samples 2000\n");
  Opl2 delayed;
  const std::vector<int16_t> ref = RenderOpl2Stream(stream, delayed);
  Opl2 direct;
  Opl2Quirks quirks;
  quirks.delayed_carriers_ch7_to_9 = false;
  direct.SetQuirks(quirks);
  const std::vector<int16_t> now = RenderOpl2Stream(stream, direct);
  EXPECT_EQ(ref[0], 0);
  EXPECT_TRUE(std::equal(now.begin(), now.end() - 1, ref.begin() + 1));
}

// A channel with a frequency but no note: -1 in the negative half of each
// cycle in the reference, exactly 0 when silent operators are left out.
TEST(Opl2Quirks, SilentOperatorsMinusOne) {
  const Opl2Stream stream = ParseStreamText("0 01 20\n0 a0 00\n0 b0 12\n# samples 4000\n");
  Opl2 reference;
  const std::vector<int16_t> ref = RenderOpl2Stream(stream, reference);
  EXPECT_EQ(*std::min_element(ref.begin(), ref.end()), -1);
  EXPECT_EQ(*std::max_element(ref.begin(), ref.end()), 0);
  Opl2 chip;
  Opl2Quirks quirks;
  quirks.silent_operator_minus_one = false;
  chip.SetQuirks(quirks);
  const std::vector<int16_t> quiet = RenderOpl2Stream(stream, chip);
  EXPECT_TRUE(std::all_of(quiet.begin(), quiet.end(), [](int16_t v) { return v == 0; }));
}

}  // namespace
}  // namespace pc
