/*
 * Stamps the finish time, closes every channel except the listing, writes the rule, quotation and
 * start and finish lines to the listing, closes it, then echoes the quotation and times to the
 * console before the final pause.
 */
#include "run/closing.hpp"

#include "format/format.hpp"

namespace quorvane {

void closing_sequence(RunState& state, Console& console, Channels& channels, const Clock& clock) {
  static const Format rule("(/a)");
  static const Format quotation("(/'Terminat hora diem; terminat auctor opus - Tarquelo')");
  static const Format started("(/'Run started on:  ',a)");
  static const Format finished("('Run finished on: ',a)");

  state.finish_date = clock();
  // Padding to 24 characters gives the finish time the width the driver gives the start time.
  state.finish_date.resize(24, ' ');

  channels.close_all_except(listing_channel);
  const std::string closing_quotation = quotation.write({});
  const std::string start = started.write({state.start_date});
  const std::string finish = finished.write({state.finish_date});
  channels.write(listing_channel, rule.write({std::string(99, '=')}));
  channels.write(listing_channel, closing_quotation);
  channels.write(listing_channel, start);
  channels.write(listing_channel, finish);
  channels.close(listing_channel);
  console.write(closing_quotation);
  console.write(start);
  console.write(finish);
  console.pause("*** Exeunt NRQ_v2o3r8a6_VEVozi ***");
}

}  // namespace quorvane
