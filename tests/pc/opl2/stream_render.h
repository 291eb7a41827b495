// What the chip's tests share: a register stream rendered through the plain
// reference or through the engine, with switches changed at given samples,
// and every reference vector with its recorded samples.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/opl2_stream.h"
#include "pc/opl2/engine.h"
#include "pc/opl2/pcm_file.h"
#include "pc/opl2/reference.h"

namespace pc {

// New switches from sample `sample` on, set before that sample's writes.
struct QuirksChange {
  uint64_t sample = 0;
  Opl2Quirks quirks;
};

// The reference makes one sample at a time; each write applies just before
// the sample the stream gives.
inline std::vector<int16_t> RenderWithReference(const tools::Opl2Stream& stream,
                                                const std::vector<QuirksChange>& changes = {}) {
  Opl2Reference reference;
  std::vector<int16_t> out;
  out.reserve(stream.sample_count);
  size_t next_write = 0;
  size_t next_change = 0;
  for (uint64_t n = 0; n < stream.sample_count; ++n) {
    for (; next_change < changes.size() && changes[next_change].sample == n; ++next_change) {
      reference.SetQuirks(changes[next_change].quirks);
    }
    for (; next_write < stream.writes.size() && stream.writes[next_write].sample == n; ++next_write) {
      reference.Write(stream.writes[next_write].reg, stream.writes[next_write].value);
    }
    out.push_back(reference.Sample());
  }
  return out;
}

// The engine renders up to each write or change and then applies it, as the
// machine drives it.
inline std::vector<int16_t> RenderWithEngine(const tools::Opl2Stream& stream,
                                             const std::vector<QuirksChange>& changes = {}) {
  Opl2Engine engine;
  std::vector<int16_t> out(stream.sample_count);
  uint64_t done = 0;
  auto render_to = [&](uint64_t sample) {
    engine.Generate(out.data() + done, sample - done);
    done = sample;
  };
  size_t next_change = 0;
  for (const tools::Opl2StreamWrite& w : stream.writes) {
    for (; next_change < changes.size() && changes[next_change].sample <= w.sample; ++next_change) {
      render_to(changes[next_change].sample);
      engine.SetQuirks(changes[next_change].quirks);
    }
    render_to(w.sample);
    engine.Write(w.reg, w.value);
  }
  for (; next_change < changes.size() && changes[next_change].sample < stream.sample_count; ++next_change) {
    render_to(changes[next_change].sample);
    engine.SetQuirks(changes[next_change].quirks);
  }
  render_to(stream.sample_count);
  return out;
}

inline size_t FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  return static_cast<size_t>(std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin());
}

inline void ExpectSameSamples(const std::vector<int16_t>& ours, const std::vector<int16_t>& expected) {
  ASSERT_EQ(ours.size(), expected.size());
  const size_t at = FirstDifference(ours, expected);
  EXPECT_EQ(at, ours.size()) << "ours " << ours[at] << ", expected " << expected[at] << " at sample " << at;
}

// Calls check(stream, recorded samples) for every reference vector, under its
// name; fails when the build has not unpacked them.
template <typename Check>
void ForEachVector(Check check) {
  const std::filesystem::path dir = OPL2_VECTORS_DIR;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << "the build unpacks the reference vectors into " << dir.string();
  int checked = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() != ".regs") continue;
    SCOPED_TRACE(entry.path().stem().string());
    std::ifstream in(entry.path());
    tools::Opl2Stream stream;
    tools::Opl2StreamError error;
    ASSERT_TRUE(tools::ParseOpl2Stream(in, &stream, &error)) << error.line << ": " << error.message;
    const std::vector<int16_t> recorded = ReadPcm(std::filesystem::path(entry.path()).replace_extension(".pcm"));
    ASSERT_EQ(recorded.size(), stream.sample_count);
    check(stream, recorded);
    ++checked;
  }
  EXPECT_GT(checked, 0) << "no .regs files in " << dir.string();
}

// One reference vector's stream, by name.
inline tools::Opl2Stream LoadVectorStream(const std::string& name) {
  std::ifstream in(std::filesystem::path(OPL2_VECTORS_DIR) / (name + ".regs"));
  tools::Opl2Stream stream;
  tools::Opl2StreamError error;
  EXPECT_TRUE(tools::ParseOpl2Stream(in, &stream, &error)) << name << ":" << error.line << ": " << error.message;
  return stream;
}

}  // namespace pc
