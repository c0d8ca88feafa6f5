// Runs the built program in a fresh temporary folder with scripted standard
// input, and reads back its console output, exit status and files.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quorvane::testing {

struct ProgramRun {
  std::string console;
  int status = -1;
};

class ProgramFolder {
 public:
  ProgramFolder() {
    static std::atomic<int> counter{0};
    folder_ = std::filesystem::temp_directory_path() /
              ("quorvane_run_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  ~ProgramFolder() {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  const std::filesystem::path& path() const { return folder_; }

  void write(const std::string& name, const std::string& text) const {
    std::ofstream out(folder_ / name, std::ios::binary);
    out << text;
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(folder_ / name); }
  std::string read(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) names.push_back(entry.path().filename());
    return names;
  }

  // Runs the program with `input` as its standard input (the end of the text
  // is the end of input). A run that hangs is killed after 300 seconds: far
  // beyond the slowest whole run, so a sanitizer build on a busy machine is
  // not taken for a hang.
  ProgramRun run(const std::string& input) const { return run_redirected(input, "> stdout.txt 2>&1", "stdout.txt"); }

  // Runs the program as `run` does with its standard output sent where the
  // shell redirection `>` + `output` sends it ("/dev/full", or "&-" to close
  // it); the console of the result is what it wrote to its error stream.
  ProgramRun run_with_output(const std::string& input, const std::string& output) const {
    return run_redirected(input, ">" + output + " 2> stderr.txt", "stderr.txt");
  }

 private:
  ProgramRun run_redirected(const std::string& input, const std::string& redirection,
                            const std::string& console_file) const {
    write("stdin.txt", input);
    std::string command =
        "cd '" + folder_.string() + "' && timeout 300 '" QUORVANE_BINARY "' < stdin.txt " + redirection;
    int raw = std::system(command.c_str());
    ProgramRun result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.console = read(console_file);
    std::filesystem::remove(folder_ / "stdin.txt");
    std::filesystem::remove(folder_ / console_file);
    return result;
  }

  std::filesystem::path folder_;
};

// A run-time parameters file: lines 1 to 19 of a working set-up, with any
// line replaced (by its number), then the test lines.
inline std::string parameters_file(const std::map<int, std::string>& replaced = {},
                                   const std::vector<std::string>& tests = {}) {
  std::vector<std::string> lines = {
      "climate.txt",
      "(1x,i4,12f7.2)",
      "grid.txt",
      "(f9.2,f8.2)",
      "latlon",
      "headers.txt",
      "1931 1980",
      "1895 1930",
      "1",
      "JFMAMJJASONDJFMAMJJASOND",
      "00000113",
      "NO",
      "1",
      "NO",
      "NO",
      "0",
      "0.5",
      "0",
      "DVAR   DIST MINS  MINFY  MINC ARMOD   NLAG SCREEN  NTAIL  SCALE   SAVE     WGT   HPLP   NBOOT",
  };
  std::string text;
  for (int number = 1; number <= 19; ++number) {
    auto it = replaced.find(number);
    text += (it == replaced.end() ? lines[static_cast<std::size_t>(number - 1)] : it->second) + "\n";
  }
  for (const std::string& test : tests) text += test + "\n";
  return text;
}

// A test line of the parameters file, fields in their columns.
inline constexpr const char* standard_test =
    "PDSI    300    1   1700     5     1      2     90      1      2      2   0.000      0       0";

// The start-up answers that open "params.txt".
inline const std::string open_params = "y\nn\nn\nn\ny\nparams.txt\n";

inline const std::string example_header =
    "AZ    AZ514    PSME   1566  1987   33 48  -109 19   AZ514 PSME az514.crn";

// A folder with the inputs of a working run: the climate field, grid
// coordinates, header list and chronology file of the small example set.
inline void write_inputs(const ProgramFolder& folder, const std::string& params) {
  const std::filesystem::path example = std::filesystem::path(QUORVANE_SOURCE_DIR) / "examples" / "small";
  auto copy = [&](const char* from, const char* to) {
    std::filesystem::copy_file(example / from, folder.path() / to, std::filesystem::copy_options::overwrite_existing);
  };
  copy("small_pdsi.txt", "climate.txt");
  copy("small_grid.txt", "grid.txt");
  copy("small_headers.txt", "headers.txt");
  copy("AZ.crns", "AZ.crns");
  folder.write("params.txt", params);
}

// Text helpers for reading back what a run wrote.
inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline std::vector<std::string> tokens(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

inline std::string join_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

}  // namespace quorvane::testing
