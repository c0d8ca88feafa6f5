#include "run/test_tables.hpp"

namespace quorvane {

void finish_test(RunState&, Console&, Channels&) {}
void write_ensemble_maps(RunState&, Console&, Channels&) {}

}  // namespace quorvane
