// Port writes into register writes as the chip pairs them, and the loop mark at the
// second start of the song's first row.
#include "host/capture/chip_log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Row = pc::HscPlayer::RowPlaying;

class EventLog : public host::ChipLog {
 public:
  void Write(pc::Nanoseconds t, uint8_t reg, uint8_t value) override {
    events.push_back(std::to_string(t) + " " + std::to_string(reg) + "=" + std::to_string(value));
  }
  void MarkLoop() override { events.push_back("loop"); }
  bool Finish(pc::Nanoseconds) override { return true; }
  const std::string& Error() const override { return error; }
  std::vector<std::string> events;
  std::string error;
};

TEST(ChipLogCapture, PairsPortsAsTheChipDoesAndMarksTheSecondPass) {
  struct Step {
    pc::Nanoseconds t;
    uint16_t port;
    uint8_t value;
    Row row;
  };
  const Step steps[] = {
      {1, 0x389, 7, {0, 0, 0}},      // data before any address: register 0, as on the chip
      {2, 0x388, 0x20, {0, 0, 0}},   // Play's start-up writes: no row yet
      {3, 0x389, 1, {0, 0, 0}},
      {4, 0x389, 2, {0, 0, 0}},      // the register stays chosen
      {10, 0x388, 0xB0, {1, 0, 0}},  // the first row: the first pass
      {11, 0x389, 0x32, {1, 0, 0}},
      {20, 0x388, 0x40, {1, 0, 0}},  // a later tick of the same row (fade writes)
      {21, 0x389, 0x3F, {1, 0, 0}},
      {30, 0x388, 0xA0, {2, 0, 1}},
      {31, 0x389, 0x44, {2, 0, 1}},
      {40, 0x388, 0xB0, {3, 0, 0}},  // position 0, row 0 again: the loop starts here
      {41, 0x389, 0x12, {3, 0, 0}},
      {50, 0x388, 0xB0, {5, 0, 0}},  // the third pass marks nothing
      {51, 0x389, 0x13, {5, 0, 0}},
      {60, 0x387, 0x99, {5, 0, 0}},  // not a chip port
  };
  EventLog a, b;
  host::ChipLogCapture capture({&a, &b});
  for (const Step& s : steps) capture.OnPortWrite(s.t, s.port, s.value, s.row);
  const std::vector<std::string> expected = {"1 0=7", "3 32=1", "4 32=2", "11 176=50", "21 64=63",
                                             "31 160=68", "loop", "41 176=18", "51 176=19"};
  EXPECT_EQ(a.events, expected);
  EXPECT_EQ(b.events, expected);
}

}  // namespace
