// The text screen left at the end of a run, as page text: the rows from the top to the
// last that is not blank (so each line stands where it stood on the screen), each
// without its blank tail, in the colours the monitor showed, so the board's number can
// be selected and copied. HTML for the inside of a <pre>; empty for a blank screen.
#pragma once

#include <string>

#include "pc/vga/frame.h"

namespace host::web {

std::string PageTextHtml(const pc::Frame& text_frame);

}  // namespace host::web
