// The board the intro advertises. The scroller's message and the exit screen both quote
// it, so its name, number and handles live here once.
#pragma once

#include <array>
#include <string_view>

constexpr std::string_view kBoardName = "Copper Lantern";
constexpr std::string_view kBoardNode = "1";
constexpr std::string_view kBoardPhone = "612-555-0147";  // node 1
constexpr std::string_view kSysopHandle = "Wick Wrangler";
constexpr std::array<std::string_view, 4> kCoSysopHandles = {"Ember Jack", "Flint", "Tallow", "Kindle Kate"};
constexpr std::string_view kIntroAuthor = "Flint";
constexpr std::string_view kIntroYear = "1994";
