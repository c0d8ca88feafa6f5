// Chronology header lines: the check every line of a header list must pass,
// and the dialogue that builds header lines and saves them.
//
// A header line holds, in fixed columns, the location code (1-2), site id
// (7-12), species (16-19), first year (22-26), last year (29-32), latitude
// degrees and minutes (35-37, 39-40), longitude degrees and minutes (43-46,
// 48-49) and the site name (53-99); the columns between must be blank.
// `headcheck` reports a failing header on the console and counts it; it
// never stops the program. `headers` writes "headerfile.txt" on channel 8
// and returns the number of headers saved; with none saved the file is
// deleted. At the end of console input the dialogue ends as if "/" had been
// typed.
#pragma once

#include <string_view>

#include "platform/channels.hpp"
#include "platform/console.hpp"

namespace quorvane {

// Blank columns of a header line are marked "X" (columns 1 to 52).
inline constexpr std::string_view header_template = "  XXXX      XXX    XX     XX    XX   X  XX    X  XXX";

// The layout of the numbers of a header line: first and last year, latitude
// degrees and minutes, longitude degrees and minutes.
inline constexpr std::string_view header_numbers_format = "(21x,i5,2x,i4,1x,f4.0,f3.0,2x,f4.0,f3.0)";

// Checks one header given from its first column. Adds 1 to `spacing_errors`
// when a template column is not blank (and checks no further), else 1 to
// `read_errors` when the numbers cannot be read; reports either on the
// console. A passing header writes nothing.
void headcheck(Console& console, int line_number, std::string_view header, int& read_errors,
               int& spacing_errors);

// Runs the header dialogue; returns the number of headers saved.
int headers(Console& console, Channels& channels);

}  // namespace quorvane
