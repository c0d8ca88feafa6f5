#include "run/grid_point.hpp"

namespace quorvane {

void reconstruct_point(RunState&, Console&, Channels&) {}

}  // namespace quorvane
