#include "run/test_setup.hpp"

namespace quorvane {

void set_up_test(RunState&, Console&, Channels&) {}

}  // namespace quorvane
