// The whole program on the Southwest example: ten grid points, 51
// chronologies, one test of the given NBOOT (search radius 400 km). Reports
// the wall time of the run, per pass (grid points x (NBOOT + 1)), per nest
// (the nests of every point, as its listing counts them, x (NBOOT + 1)) and
// the peak resident memory of the process after the run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "run/driver.hpp"

namespace {

namespace fs = std::filesystem;

const fs::path example_dir = fs::path(__FILE__).parent_path().parent_path() / "examples" / "southwest";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A copy of the example whose parameters file holds one bootstrap test line
// with `nboot` in its last field.
fs::path prepare(int nboot) {
  const fs::path folder = fs::temp_directory_path() / ("quorvane_whole_run_bench_" + std::to_string(nboot));
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* name : {"sw_pdsi.txt", "sw_grid.txt", "sw_headers.txt", "AZ.crns", "NM.crns"}) {
    fs::copy_file(example_dir / name, folder / name);
  }
  std::istringstream params(read_file(example_dir / "sw_params.txt"));
  std::string text;
  std::string line;
  for (int number = 1; number <= 19 && std::getline(params, line); ++number) text += line + "\n";
  std::string nboot_field = std::to_string(nboot);
  nboot_field.insert(0, 8 - nboot_field.size(), ' ');
  text += "PDSI    400    1   1700     5     1      2     90      1      2      2   0.000      0" + nboot_field + "\n";
  std::ofstream(folder / "sw_params.txt") << text;
  return folder;
}

// The nests of every grid point, summed, as the listing reports them.
int nests_in_listing(const fs::path& folder) {
  const std::string tag = "==> NUMBER OF NESTED REGRESSION MODELS:";
  int nests = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with("_out.txt")) continue;
    std::istringstream listing(read_file(entry.path()));
    std::string line;
    while (std::getline(listing, line)) {
      const std::size_t at = line.find(tag);
      if (at != std::string::npos) nests += std::stoi(line.substr(at + tag.size()));
    }
  }
  return nests;
}

void WholeRun(benchmark::State& state) {
  const int nboot = static_cast<int>(state.range(0));
  const fs::path folder = prepare(nboot);
  const int points = 10;
  double seconds = 0.0;
  int runs = 0;
  for (auto _ : state) {
    std::istringstream in("y\nn\nn\nn\ny\nsw_params.txt\n");
    std::ostringstream out;
    const auto start = std::chrono::steady_clock::now();
    const int status = quorvane::run_program(in, out, folder, [] { return std::string(24, ' '); });
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ++runs;
    if (status != 0) state.SkipWithError("the run failed");
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const double per_run = seconds / runs;
  state.counters["wall_s"] = per_run;
  state.counters["per_pass_ms"] = 1000.0 * per_run / (points * (nboot + 1));
  state.counters["nests"] = nests_in_listing(folder);
  state.counters["per_nest_us"] = 1.0e6 * per_run / (state.counters["nests"] * (nboot + 1));
  state.counters["peak_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  fs::remove_all(folder);
}
BENCHMARK(WholeRun)->Arg(0)->Arg(30)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
