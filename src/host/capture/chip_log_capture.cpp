/*
 * Pairs each data-port write with the last value sent to the address port and passes both to the
 * logs.
 */
#include "host/capture/chip_log_capture.h"

#include "pc/opl2/opl2.h"

namespace host {

void ChipLogCapture::OnPortWrite(pc::Nanoseconds t, uint16_t port, uint8_t value) {
  if (port == pc::Opl2::kAddressPort) {
    address_ = value;
  } else if (port == pc::Opl2::kDataPort) {
    for (ChipLog* log : logs_) log->Write(t, address_, value);
  }
}

}  // namespace host
