// The program: its units' start-up and the fixed sequence from the music's start to
// exit code 0.
#pragma once

void ProgramMain();
