// Series export writers: sets of year series and the short reconstruction
// table of one nest, in column mode or as decade-line blocks.
//
// Both take the table writers' arguments (`TableArgs`); mode 1 is column
// mode, mode 2 the per-series blocks of the table writers (with labels of
// 90 characters for `sis1`, 80 for `sis2`), any other mode does nothing.
//
// `sis1` column mode: the n labels (90 characters each), a line " YEAR" and
// the series numbers, then one row per year of 8n + 6 characters: the year
// and each value in 8 columns with 3 decimals, a value printed "  -9.990"
// (the missing flag) shown as "    .   ". More than 3000 series write a
// message on the console, pause, and write nothing to the file.
//
// `sis2` column mode (9 columns: RECON, CRNS, CORES, CRSQ, CVRE, VRSQ, RE,
// CE, ACT): a heading, then rows of 9n + 12 characters; CRNS and CORES are
// rounded in the caller's table to the whole part of v + 0.5, an ACT of
// -9.99 shows as "       .   ". 1000 columns or more write the message
// without a pause and nothing to the file.
#pragma once

#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "results/recon_tables.hpp"

namespace quorvane {

void sis1(TableArgs& args, Channels& channels, Console& console);
void sis2(TableArgs& args, Channels& channels, Console& console);

}  // namespace quorvane
