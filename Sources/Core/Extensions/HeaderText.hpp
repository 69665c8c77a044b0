#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Line handling shared by the readers of comment headers in loose extension files.
namespace core::headerText {

/// Without spaces, tabs and the other space separators at both ends; line breaks are kept.
std::string_view trimHorizontal(std::string_view text);

/// Lines ended by "\n", "\r" or "\r\n"; `crlfCountsTwice` makes a "\r\n" pair end two lines
/// (the second one empty), as the script header reader counts them.
std::vector<std::string_view> lines(std::string_view text, bool crlfCountsTwice);

}  // namespace core::headerText
