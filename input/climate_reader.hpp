// The climate field file: one block per grid point, a header line and then
// one record per year (the year and twelve monthly values, January to
// December), laid out by the user's climate record format.
//
// `rdpdsi4` reads the first block once per test to learn how many year
// records every block has (NY) and which year comes first: the block ends at
// the first record that does not read as a year record (normally the next
// block's header line) or at the end of the file. `rdpdsi3` reads the block
// of the next grid point, exactly NY records, whose years are taken to be
// those of the first block. Records are seen up to column 300; a blank
// field reads as zero and no value is treated as missing.
//
// The block is a column-major view: row = year record (0 = the first year),
// column = month (0 = January); its `rows` are the capacity in years.
//
// Failures stop the run (Stop::fatal, with the file, the line number and the
// line): the end of the file at a header line, a blank line among the year
// records (it would read as a year of zeros and shift every later block), a
// record of a later block that does not read, the end of the file inside a
// later block, a first block without any year record, a first year outside
// `earliest_year` to `latest_year`, and a format that does not deliver a
// year and twelve months. A first block longer than the
// block's capacity is a limit stop.
#pragma once

#include <string>
#include <string_view>

#include "format/format.hpp"
#include "methods/series_views.hpp"
#include "platform/channels.hpp"

namespace quorvane {

// Characters of a year record that are read; the rest of a longer line is not.
inline constexpr int climate_record_width = 300;
// Characters of a block header line that are kept.
inline constexpr int climate_header_width = 100;

// Reads the first block from the channel's current position. `block_header`
// receives the header line (100 characters, blank-padded); `years`,
// `first_year` and `last_year` the block's extent (last = first + years - 1).
void rdpdsi4(Channels& channels, int channel, const Format& climate_format, MatrixView<float> block,
             int& years, int& first_year, int& last_year, std::string& block_header);

// Reads the next block: its header line, then `years` year records into
// rows 0 .. years-1 of the block (the years written in them are not used).
void rdpdsi3(Channels& channels, int channel, const Format& climate_format, int years,
             MatrixView<float> block, std::string& block_header);

}  // namespace quorvane
