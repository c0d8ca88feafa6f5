#include "run/closing.hpp"

#include "format/format.hpp"

namespace quorvane {

void closing_sequence(RunState& state, Console& console, Channels& channels, const Clock& clock) {
  static const Format rule("(/a)");
  static const Format quotation("(/'Terminat hora diem; terminat auctor opus - Tarquelo')");
  static const Format started("(/'Run started on:  ',a)");
  static const Format finished("('Run finished on: ',a)");

  state.finish_date = clock();
  state.finish_date.resize(24, ' ');

  channels.write(listing_channel, rule.write({std::string(99, '=')}));
  const std::string closing_quotation = quotation.write({});
  channels.write(listing_channel, closing_quotation);
  console.write(closing_quotation);
  const std::string start = started.write({state.start_date});
  channels.write(listing_channel, start);
  console.write(start);
  const std::string finish = finished.write({state.finish_date});
  channels.write(listing_channel, finish);
  console.write(finish);
  channels.close(listing_channel);
  console.pause("*** Exeunt NRQ_v2o3r8a6_VEVozi ***");
}

}  // namespace quorvane
