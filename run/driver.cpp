#include "run/driver.hpp"

#include <exception>
#include <optional>

#include "format/format.hpp"
#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "platform/stop.hpp"
#include "run/closing.hpp"
#include "run/grid_and_headers.hpp"
#include "run/grid_point.hpp"
#include "run/parameters.hpp"
#include "run/startup.hpp"
#include "run/state.hpp"
#include "run/test_setup.hpp"
#include "run/test_tables.hpp"

namespace quorvane {

namespace {

void run(RunState& state, Console& console, Channels& channels, const Clock& clock) {
  write_banner(console);
  if (startup_dialogue(state, console, channels) == Startup::close_run) {
    closing_sequence(state, console, channels, clock);
    return;
  }

  // The grid coordinates and the header list are read between setting lines.
  read_settings_1_to_5(state, console, channels);
  read_grid_coordinates(state, console, channels);
  read_settings_6(state, channels);
  read_header_list(state, console, channels);
  read_settings_7_to_18(state, console, channels);

  while (true) {
    ++state.ntest;
    if (!read_test_line(state, console, channels)) {
      --state.ntest;
      break;
    }
    set_up_test(state, console, channels);
    // The run counts as started when its first test reaches the grid points.
    if (state.ntest == 1) {
      state.start_date = clock();
      state.start_date.resize(24, ' ');
    }
    for (std::size_t index = 0; index < state.grid.size(); ++index) {
      state.point = static_cast<int>(index);
      reconstruct_point(state, console, channels);
    }
    finish_test(state, console, channels);
    channels.rewind(climate_channel);
  }
  if (state.ntest >= 2) write_ensemble_maps(state, console, channels);
  closing_sequence(state, console, channels, clock);
}

// Ends the run as `stop` asks: its text, then the closing sequence of a
// limit stop or the pause, then every file closed.
void finish(const Stop& stop, RunState& state, Console& console, Channels& channels, const Clock& clock) {
  console.write(stop.console);
  if (stop.kind == Stop::Kind::limit) {
    closing_sequence(state, console, channels, clock);
  } else if (stop.pause) {
    console.pause(*stop.pause);
  }
  channels.close_all();
}

// A consistency check of the program itself that failed: the run cannot
// go on, and the user must learn what failed rather than see it vanish.
Stop internal_failure(const char* what) {
  static const Format failed("(/'INTERNAL ERROR: ',a)");
  return Stop::internal(failed.write({what}), std::string(fatal_exit_pause));
}

}  // namespace

int run_program(std::istream& in, std::ostream& out, const std::filesystem::path& folder, const Clock& clock,
                std::ostream* errors) {
  Console console(in, out, errors);
  Channels channels(folder);
  RunState state;
  std::optional<Stop> stop;
  try {
    run(state, console, channels, clock);
    channels.close_all();
    return 0;
  } catch (const Stop& caught) {
    stop = caught;
  } catch (const std::exception& failure) {
    stop = internal_failure(failure.what());
  }
  // Ending the run may fail in turn (a file that cannot be flushed, the
  // console gone): that failure then ends it, with its own text and status.
  // Each round closes what failed, so the rounds come to an end.
  int status = 0;
  while (stop) {
    const Stop current = std::move(*stop);
    stop.reset();
    status = current.status;
    try {
      finish(current, state, console, channels, clock);
    } catch (const Stop& caught) {
      stop = caught;
    } catch (const std::exception& failure) {
      stop = internal_failure(failure.what());
    }
  }
  return status;
}

}  // namespace quorvane
