// The plain reference against every reference vector (melodic and rhythm
// mode, every stage a sample goes through), and the switches the vectors
// cannot show, each against what it says it changes.
#include "pc/opl2/reference.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "pc/opl2/stream_render.h"

namespace pc {
namespace {

TEST(Opl2Reference, ReproducesEveryVector) {
  ForEachVector([](const tools::Opl2Stream& stream, const std::vector<int16_t>& recorded) {
    ExpectSameSamples(RenderWithReference(stream), recorded);
  });
}

std::vector<int16_t> RenderVector(const std::string& name, const Opl2Quirks& quirks = {}) {
  return RenderWithReference(LoadVectorStream(name), {{0, quirks}});
}

// With every drum counted once a drum-only vector is exactly half of the
// reference's, sample for sample (nothing else sounds, nothing clips).
TEST(Opl2Reference, RhythmDoublingOffCountsEachDrumOnce) {
  Opl2Quirks once;
  once.rhythm_doubling = false;
  for (const char* name : {"rhythm_bd", "rhythm_hh", "rhythm_sd", "rhythm_tom", "rhythm_cym"}) {
    SCOPED_TRACE(name);
    const std::vector<int16_t> doubled = RenderVector(name);
    const std::vector<int16_t> single = RenderVector(name, once);
    ASSERT_EQ(doubled.size(), single.size());
    size_t sounding = 0;
    for (size_t i = 0; i < doubled.size(); ++i) {
      ASSERT_EQ(doubled[i], 2 * single[i]) << "sample " << i;
      sounding += single[i] < -1 || single[i] > 0;
    }
    EXPECT_GT(sounding, doubled.size() / 100);
  }
}

// A switch that concerns one drum changes that drum's vector and leaves a
// vector without it as it was.
TEST(Opl2Reference, DrumSwitchesChangeOnlyTheirDrums) {
  struct Case {
    const char* what;
    Opl2Quirks quirks;
    const char* changed;    // a vector with the drum the switch concerns
    const char* unchanged;  // one without
  };
  Opl2Quirks cymbal_100h;
  cymbal_100h.cymbal_phase_80h = false;
  Opl2Quirks noise_18;
  noise_18.noise_36_steps = false;
  const Case cases[] = {
      {"cymbal phase 100h", cymbal_100h, "rhythm_cym", "rhythm_hh"},
      {"noise stepped 18 times: the hi-hat", noise_18, "rhythm_hh", "rhythm_tom"},
      {"noise stepped 18 times: the snare", noise_18, "rhythm_sd", "rhythm_bd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(RenderVector(c.changed, c.quirks), RenderVector(c.changed));
    EXPECT_EQ(RenderVector(c.unchanged, c.quirks), RenderVector(c.unchanged));
  }
}

// A note whose key-scale number depends on NTS (F-number 200h: bit 9 set,
// bit 8 clear) decaying with key-scale rate on; NTS is set while it sounds.
// Latched, the new NTS waits for the next B0h write; unlatched it applies at
// once, exactly as if B0h were written again with NTS.
TEST(Opl2Reference, NoteSelectUnlatchedAppliesAtOnce) {
  const std::string note =
      "0 01 20\n0 20 00\n0 40 3f\n0 23 11\n0 43 00\n0 63 f4\n0 83 f0\n0 c0 01\n0 a0 00\n0 b0 32\n"
      "1000 08 40\n";
  const auto parse = [](const std::string& text) {
    std::istringstream in(text);
    tools::Opl2Stream stream;
    tools::Opl2StreamError error;
    EXPECT_TRUE(tools::ParseOpl2Stream(in, &stream, &error)) << error.line << ": " << error.message;
    return stream;
  };
  const tools::Opl2Stream nts_only = parse(note + "# samples 8000\n");
  const tools::Opl2Stream nts_and_rewrite = parse(note + "1000 b0 32\n# samples 8000\n");
  Opl2Quirks unlatched;
  unlatched.note_select_latched = false;
  // The engine keeps the latch through the reference: it must agree.
  for (const auto& render : {RenderWithReference, RenderWithEngine}) {
    const std::vector<int16_t> latched_rewritten = render(nts_and_rewrite, {});
    ASSERT_NE(render(nts_only, {}), latched_rewritten);
    EXPECT_EQ(render(nts_only, {{0, unlatched}}), latched_rewritten);
  }
}

}  // namespace
}  // namespace pc
