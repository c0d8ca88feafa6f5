// Decade rows of the decadal series files.
//
// `prtdat` appends one year series to an open channel as rows of ten: each
// row is labelled with the first year of its decade (the largest multiple of
// ten not above the first year, for negative years too: -1 and -5 give -10)
// and holds that decade's ten values, with -99.99 in the slots before the
// first year and after the last. Channels 32 and 33 get "(i5,10f8.1)",
// every other channel "(i5,10f10.3)". Values are printed as they are. A
// count of 0 prints nothing when the first year starts a decade, else that
// decade's row of fillers. The series may be of any length.
#pragma once

#include <span>

#include "platform/channels.hpp"

namespace quorvane {

void prtdat(std::span<const float> series, int n, int first_year, Channels& channels, int channel);

}  // namespace quorvane
