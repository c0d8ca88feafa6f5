// Copies of the bundled Southwest example for whole-run tests: cut to its
// first grid points, with settings and test lines of the test's own, and the
// names of the files a run adds to the folder.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/run/program_fixture.hpp"

namespace quorvane::testing {

inline const std::filesystem::path example_dir =
    std::filesystem::path(QUORVANE_SOURCE_DIR) / "examples" / "southwest";
inline const std::string open_example = "y\nn\nn\nn\ny\nsw_params.txt\n";
inline const std::string closing_quote = "Terminat hora diem; terminat auctor opus - Tarquelo";

// The example cut down to its first `points` grid points: their coordinate
// lines, their climate blocks (each block starts with a header line that
// begins in column 1, year lines begin with a blank; every line passes
// through `climate_line`), the whole header list and both chronology files,
// and the settings with lines replaced as `settings` asks (by line number)
// and `tests` as the test lines.
inline void write_southwest_copy(const ProgramFolder& folder, int points, const std::map<int, std::string>& settings,
                                 const std::vector<std::string>& tests,
                                 const std::function<std::string(const std::string&)>& climate_line = {}) {
  std::vector<std::string> grid = split_lines(read_file(example_dir / "sw_grid.txt"));
  grid.resize(static_cast<std::size_t>(points));
  folder.write("sw_grid.txt", join_lines(grid));

  std::vector<std::string> climate;
  int blocks = 0;
  for (const std::string& line : split_lines(read_file(example_dir / "sw_pdsi.txt"))) {
    if (!line.empty() && line[0] != ' ' && ++blocks > points) break;
    climate.push_back(climate_line ? climate_line(line) : line);
  }
  folder.write("sw_pdsi.txt", join_lines(climate));

  std::vector<std::string> params = split_lines(read_file(example_dir / "sw_params.txt"));
  params.resize(19);
  for (const auto& [number, text] : settings) params[static_cast<std::size_t>(number - 1)] = text;
  for (const std::string& test : tests) params.push_back(test);
  folder.write("sw_params.txt", join_lines(params));

  for (const char* name : {"sw_headers.txt", "AZ.crns", "NM.crns"}) {
    std::filesystem::copy_file(example_dir / name, folder.path() / name,
                               std::filesystem::copy_options::overwrite_existing);
  }
}

// The files of the folder that are not the copy's inputs.
inline std::set<std::string> result_files(const ProgramFolder& folder) {
  static const std::set<std::string> input_files = {"sw_grid.txt",    "sw_pdsi.txt", "sw_params.txt",
                                                    "sw_headers.txt", "AZ.crns",     "NM.crns"};
  std::set<std::string> names;
  for (const std::string& name : folder.files()) {
    if (!input_files.count(name)) names.insert(name);
  }
  return names;
}

}  // namespace quorvane::testing
