// The text screen at the end of a run as JSON: characters, attributes, cursor, and the
// keys still waiting in the BIOS buffer.
#pragma once

#include <string>

#include "pc/machine.h"

namespace host {

std::string ScreenDumpJson(pc::Machine& machine);
bool WriteScreenDump(const std::string& path, pc::Machine& machine);

}  // namespace host
