// The splice of one pass on a small table of nests: a climate of
// 1895-2005 whose periods end in 2000 (so 2001-2005 are appended), and nests
// added column by column with values that follow nest 1 or do not.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "run/splicing.hpp"

namespace quorvane::testing_splice {

struct SpliceFixture {
  NestTables nests;
  Splicing splice;
  SpliceSettings settings;
  std::vector<float> climate;
  std::string screening, console, listing;

  SpliceFixture() {
    for (int year = 1895; year <= 2005; ++year) climate.push_back(1000.0f + static_cast<float>(year));
    settings.min_nest_corr = 0.5f;
    settings.point_number = 7;
    settings.calibration = {1951, 2000};
    settings.clim_first = 1895;
    settings.clim_last = 2005;
    settings.period_end = 2000;
    settings.observed_climate = climate;
    splice.start_month(0);
  }
  // Nest values: a signal of the year, or (agree false) one that does not
  // follow nest 1 over nest 1's years; `noise` blurs the signal. `number`
  // is the nest's accepted number in pass 1 (by default its place in the
  // pass).
  void add_nest(YearSpan span, float crns, bool agree, int number = 0, float noise = 0.0f) {
    const int n = static_cast<int>(nests.model_span.size());
    for (int j = 0; j < span.length(); ++j) {
      const int year = span.first + j;
      const float signal = std::sin(0.7f * static_cast<float>(year)) + noise * std::cos(1.9f * static_cast<float>(year));
      nests.table(series_recon)(j, n) = agree ? signal : ((year % 2) ? 1.0f : -1.0f) * std::cos(0.3f * static_cast<float>(year));
      nests.table(series_crns)(j, n) = crns;
      nests.table(series_leverage)(j, n) = 0.1f * crns;
      nests.table(series_extrap)(j, n) = 0.01f * crns;
    }
    nests.model_span.push_back(span);
    nests.nest_stats.push_back({});
    nests.accepted_number.push_back(number == 0 ? n + 1 : number);
    nests.last_nest_span = span;
  }
  void run(int kboot, int nboot) {
    settings.kboot = kboot;
    settings.nboot = nboot;
    splice_pass(nests, splice, settings, screening, console, listing);
  }
};

}  // namespace quorvane::testing_splice
