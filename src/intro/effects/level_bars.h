// The music level bars: nine three-pixel columns, one per FM channel, and a wider tenth
// for the whole music, 15 cells each, lit from the bottom by the channels' levels.
#pragma once

#include <array>
#include <cstdint>

#include "pc/music/music_status.h"

constexpr uint8_t kLevelChannels = 9;
constexpr uint8_t kBarCellCount = 15;
constexpr int16_t kUnlitCell = -40;  // cell values are palette index - 40

// The program's copy of the music kit's status block; bytes 18..26 are the levels.
extern pc::MusicStatusBytes MusicStatusBlock;
// By channel 1..9 and cell 1..15 (cell 1 at the bottom): BarCells[ch - 1][k - 1].
extern std::array<std::array<int16_t, kBarCellCount>, kLevelChannels> BarCells;
// The overall column, OverallCells[k - 1].
extern std::array<int16_t, kBarCellCount> OverallCells;

// Takes a fresh copy of the status block and returns channel ch's level (ch 1..9):
// 255 for none, 0..15 otherwise.
uint8_t ChannelLevel(uint8_t ch);
// The lit value of cell k (1..15).
int16_t LitCellValue(uint8_t k);
// Rebuilds both cell tables from the nine levels (index ch - 1).
void BuildLevelCells(const std::array<uint8_t, kLevelChannels>& levels);
// Draws every cell of the ten columns from the two tables, lit or not.
void DrawLevelCells();
// Reads the nine levels, rebuilds the tables and draws them.
void DrawLevelBars();
