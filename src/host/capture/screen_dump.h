// The text screen at the end of a run as JSON: characters, attributes, cursor, and the
// keys still waiting in the BIOS buffer.
#pragma once

#include <cstdio>
#include <string>

#include "pc/machine.h"

namespace host {

std::string ScreenDumpJson(const pc::Machine& machine);
// On failure `error` gets the system's reason.
bool WriteScreenDump(const std::string& path, const pc::Machine& machine, std::string& error);
// The same into a stream already open, which is then closed.
bool WriteScreenDump(FILE* f, const pc::Machine& machine, std::string& error);

}  // namespace host
