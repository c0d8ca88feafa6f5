#include "run/driver.hpp"

#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "platform/stop.hpp"

namespace quorvane {

int run_program(std::istream& in, std::ostream& out, const std::filesystem::path& folder, const Clock& clock) {
  Console console(in, out);
  Channels channels(folder);
  (void)clock;
  return 0;
}

}  // namespace quorvane
