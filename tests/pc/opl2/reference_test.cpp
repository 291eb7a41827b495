// The plain reference against every reference vector: melodic and rhythm
// mode, all the stages a sample goes through.
#include "pc/opl2/reference.h"

#include <gtest/gtest.h>

#include "pc/opl2/stream_render.h"

namespace pc {
namespace {

TEST(Opl2Reference, ReproducesEveryVector) {
  ForEachVector([](const tools::Opl2Stream& stream, const std::vector<int16_t>& recorded) {
    ExpectSameSamples(RenderWithReference(stream), recorded);
  });
}

}  // namespace
}  // namespace pc
