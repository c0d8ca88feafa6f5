// Reading and aligning the chronologies of one grid point: 500 chronologies
// of 500 years each in ten chronology files of 50, read in header order
// (file order, each lookup going on where the last ended) and with every
// file written in reverse order (each lookup wraps round its file). Set
// beside a plain reference: reading the same files line by line once.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "input/chronology_reader.hpp"

namespace {

using namespace quorvane;
namespace fs = std::filesystem;

// Five hundred chronologies at fifty per file make ten chronology files.
constexpr int n_chron = 500;
constexpr int n_years = 500;
constexpr int per_file = 50;

// Writes the ten files into a folder of its own and keeps the per-chronology vectors that trread
// takes, all in chronology order; spans gets one entry more than there are chronologies.
struct Fixture {
  fs::path folder;
  std::vector<std::string> sites;
  std::vector<SiteCoord> coords;
  std::vector<YearSpan> spans;
  std::vector<int> found;
  std::vector<float> dist;

  explicit Fixture(bool reversed) {
    // The process id and the direction keep forward and reversed fixtures, and concurrent runs, in
    // separate folders.
    folder = fs::temp_directory_path() /
             ("quorvane_bench_" + std::to_string(::getpid()) + (reversed ? "_rev" : "_fwd"));
    fs::create_directories(folder);
    std::vector<std::string> texts(n_chron);
    for (int k = 0; k < n_chron; ++k) {
      char code[3];
      // The first letter steps once per file: chronologies 0 to 49 get "AZ", 50 to 99 "BZ", and
      // 120 gets "CZ".
      std::snprintf(code, sizeof code, "%c%c", 'A' + k / per_file, 'Z');
      std::string h(100, ' ');
      h.replace(0, 2, code);
      char name[32];
      std::snprintf(name, sizeof name, "BENCH SITE %05d", k);
      h.replace(52, std::string(name).size(), name);
      // First years run from 1400 to 1406, so 1400 is the earliest, the value the read is later
      // checked against.
      const int first = 1400 + k % 7;
      std::string site = h.substr(0, 2) + "  " + h.substr(52, 48);
      site.resize(90, ' ');
      sites.push_back(site);
      coords.push_back({35.0f, -110.0f});
      spans.push_back({first, first + n_years - 1});
      found.push_back(k);
      dist.push_back(1.0f);
      std::string text = h + "\n";
      // The first line starts at column first % 10: for first = 1403, columns 0 to 2 hold the
      // filler 9990 with depth 0 and values start in column 3.
      int label = first, slot = first % 10, next = 0;
      char field[32];
      while (next <= n_years) {
        std::snprintf(field, sizeof field, "BENCH%1d%4d", k % 10, label);
        std::string line = field;
        for (int j = 0; j < 10; ++j) {
          int value = 9990, depth = 0;
          if (j >= slot && next < n_years) value = 500 + (next * 37) % 900, depth = 20;
          if (j >= slot) ++next;
          std::snprintf(field, sizeof field, "%4d%3d", value, depth);
          line += field;
        }
        text += line + "\n";
        // Moves the label to the next decade, so 1403 becomes 1410.
        label = label - label % 10 + 10;
        slot = 0;
      }
      texts[static_cast<std::size_t>(k)] = text;
    }
    for (int f = 0; f < n_chron / per_file; ++f) {
      std::string file;
      for (int j = 0; j < per_file; ++j) {
        // File f holds chronologies f * 50 to f * 50 + 49, last to first when reversed.
        const int k = f * per_file + (reversed ? per_file - 1 - j : j);
        file += texts[static_cast<std::size_t>(k)];
      }
      // The name comes from the code of chronology f * 50, which every chronology in the file
      // shares, so both orders give the same file names.
      std::ofstream(folder / (sites[static_cast<std::size_t>(f * per_file)].substr(0, 2) + ".crns"))
          << file;
    }
    // The extra span starts at {0, 0} and is checked after each read.
    spans.push_back({0, 0});
  }
  ~Fixture() { fs::remove_all(folder); }
};

void read_all(benchmark::State& state, bool reversed) {
  Fixture fixture(reversed);
  // Setup stays outside the timed loop, so only trread is measured.
  Channels channels(fixture.folder);
  channels.open_new(7, "listing.txt");
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out);
  ChronologyReadSettings settings;
  settings.minc = 5;
  settings.minfy = 1700;
  settings.listing_channel = 7;
  std::vector<float> matrix(static_cast<std::size_t>(2100) * n_chron, -9.99f);
  std::vector<int> depth(matrix.size(), -99);
  ChronologyWork work;
  for (auto _ : state) {
    // A fresh copy each pass resets the extra span, so the check judges this pass alone.
    std::vector<YearSpan> spans = fixture.spans;
    bool open = true;
    const bool ok = trread(n_chron, fixture.found, fixture.dist, fixture.sites, fixture.coords, spans,
           {matrix.data(), 2100, n_chron}, {depth.data(), 2100, n_chron}, settings, open, channels,
           console, work);
    if (!ok || spans[n_chron].first != 1400) {
      state.SkipWithError("the chronologies did not read");
      break;
    }
    benchmark::DoNotOptimize(matrix.data());
    channels.open_new(7, "listing.txt");  // start the listing afresh
  }
  state.SetItemsProcessed(state.iterations() * n_chron);
}

void BM_trread_file_order(benchmark::State& state) { read_all(state, false); }
void BM_trread_reversed_files(benchmark::State& state) { read_all(state, true); }

// The reference reads only the forward files, summing line lengths so the reads cannot be dropped.
void BM_read_lines_once(benchmark::State& state) {
  Fixture fixture(false);
  Channels channels(fixture.folder);
  for (auto _ : state) {
    std::size_t total = 0;
    for (int f = 0; f < n_chron / per_file; ++f) {
      channels.open_existing(10, fixture.sites[static_cast<std::size_t>(f * per_file)].substr(0, 2) + ".crns");
      while (auto line = channels.read_line(10)) total += line->size();
    }
    benchmark::DoNotOptimize(total);
  }
}

BENCHMARK(BM_trread_file_order)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_trread_reversed_files)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_read_lines_once)->Unit(benchmark::kMillisecond);

}  // namespace
