// Port writes into register writes as the chip pairs them, and no loop mark: a run's
// log holds the run as it played.
#include "host/capture/chip_log_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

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

TEST(ChipLogCapture, PairsPortsAsTheChipDoes) {
  struct Step {
    pc::Nanoseconds t;
    uint16_t port;
    uint8_t value;
  };
  const Step steps[] = {
      {1, 0x389, 7},      // data before any address: register 0, as on the chip
      {2, 0x388, 0x20},
      {3, 0x389, 1},
      {4, 0x389, 2},      // the register stays chosen
      {10, 0x388, 0xB0},
      {11, 0x389, 0x32},
      {20, 0x388, 0x40},
      {21, 0x389, 0x3F},
      {30, 0x388, 0xA0},
      {31, 0x389, 0x44},
      {40, 0x388, 0xB0},
      {41, 0x389, 0x12},
      {50, 0x388, 0xB0},
      {51, 0x389, 0x13},
      {60, 0x387, 0x99},  // not a chip port
  };
  EventLog a, b;
  host::ChipLogCapture capture({&a, &b});
  for (const Step& s : steps) capture.OnPortWrite(s.t, s.port, s.value);
  const std::vector<std::string> expected = {"1 0=7", "3 32=1", "4 32=2", "11 176=50", "21 64=63",
                                             "31 160=68", "41 176=18", "51 176=19"};
  EXPECT_EQ(a.events, expected);
  EXPECT_EQ(b.events, expected);
}

}  // namespace
