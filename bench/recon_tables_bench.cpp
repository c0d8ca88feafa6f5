// Writing the bootstrap reconstruction table (51 columns) of 2000 years.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <vector>

#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "results/recon_tables.hpp"

namespace {

// Each iteration opens channel 30 on table.txt, writes the whole table through sis4 and closes the
// channel, so the measured time includes opening and closing the file.
void BootstrapTable2000Years(benchmark::State& state) {
  namespace fs = std::filesystem;
  fs::path folder = fs::temp_directory_path() / "quorvane_recon_bench";
  fs::create_directories(folder);
  const int rows = 2100;
  // The values form 51 columns of 2100 rows; they are passed as table_rows while n_years is 2000.
  std::vector<float> table(static_cast<std::size_t>(51 * rows));
  // A fixed sine pattern within plus or minus 3 makes every iteration write identical values.
  for (std::size_t k = 0; k < table.size(); ++k) table[k] = 3.0f * std::sin(0.37f * static_cast<float>(k));
  std::istringstream in;
  std::ostringstream out;
  // Empty string streams stand in for the terminal, so no real console input or output happens.
  quorvane::Console console(in, out);
  quorvane::Channels channels(folder);
  for (auto _ : state) {
    channels.open_new(30, "table.txt");
    quorvane::TableArgs args;
    args.values = table;
    args.n_columns = 51;
    args.first_year = 1;
    args.n_years = 2000;
    args.table_rows = rows;
    args.channel = 30;
    quorvane::sis4(args, channels, console);
    channels.close(30);
  }
  // The folder and the table file are removed only after the timing loop ends.
  fs::remove_all(folder);
}
BENCHMARK(BootstrapTable2000Years)->Unit(benchmark::kMillisecond);

}  // namespace
