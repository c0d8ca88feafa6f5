// A grid point ready for its tree-ring chain: a run state with chronology
// headers, the chronology files written into a fresh temporary folder, and a
// prepared climate target, for the stage tests of the chain and the pool.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "run/state.hpp"

namespace quorvane::testing {

// One chronology: its header fields and its index values (three decimals)
// with sample depths, from `first`.
struct Chronology {
  std::string code = "AZ";
  std::string id;
  int first = 0;
  std::vector<float> values;
  std::vector<int> depths;  // empty: 9 every year
  int lat_deg = 0, lat_min = 0, lon_deg = 0, lon_min = 0;
  std::string name;
  int last() const { return first + static_cast<int>(values.size()) - 1; }
};

// The 100-column header line: code 1-2, id 7-12, species 16-19, years
// 22-26 and 29-32, latitude 35-37 and 39-40, longitude 43-46 and 48-49, name
// from 53.
inline std::string header_text(const Chronology& c) {
  std::string h(100, ' ');
  auto put = [&h](std::size_t at, const std::string& text) { h.replace(at, text.size(), text); };
  char text[16];
  put(0, c.code);
  put(6, c.id);
  put(15, "PSME");
  std::snprintf(text, sizeof text, "%5d", c.first);
  put(21, text);
  std::snprintf(text, sizeof text, "%4d", c.last());
  put(28, text);
  std::snprintf(text, sizeof text, "%3d", c.lat_deg);
  put(34, text);
  std::snprintf(text, sizeof text, "%2d", c.lat_min);
  put(38, text);
  std::snprintf(text, sizeof text, "%4d", c.lon_deg);
  put(42, text);
  std::snprintf(text, sizeof text, "%2d", c.lon_min);
  put(47, text);
  put(52, c.name);
  return h;
}

// Decade lines "(a6,i4,10(f4.3,i3))": slots before the first year and after
// the last hold 9990; a series ending in slot 10 gets a line of 9990s.
inline std::string decade_lines(const Chronology& c) {
  std::string out;
  char text[16];
  const int n = static_cast<int>(c.values.size());
  int year = c.first - ((c.first % 10) + 10) % 10;
  int next = 0;
  bool ended = false;
  while (!ended) {
    std::snprintf(text, sizeof text, "%-6s%4d", c.id.substr(0, 6).c_str(), next == 0 ? c.first : year);
    std::string line = text;
    for (int slot = 0; slot < 10; ++slot) {
      const int y = year + slot;
      int field = 9990, depth = 0;
      if (y >= c.first && next < n) {
        field = static_cast<int>(c.values[static_cast<std::size_t>(next)] * 1000.0f + 0.5f);
        depth = c.depths.empty() ? 9 : c.depths[static_cast<std::size_t>(next)];
        ++next;
      } else if (next >= n) {
        ended = true;
      }
      std::snprintf(text, sizeof text, "%4d%3d", field, depth);
      line += text;
    }
    out += line + "\n";
    year += 10;
  }
  return out;
}

// The index value as the reader scales its field.
inline float read_value(float v) { return static_cast<float>(static_cast<int>(v * 1000.0f + 0.5f)) * 0.001f; }

class ChainFixture {
 public:
  ChainFixture() {
    static std::atomic<int> counter{0};
    folder_ = std::filesystem::temp_directory_path() /
              ("quorvane_chain_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    channels = std::make_unique<Channels>(folder_);
    console = std::make_unique<Console>(console_in, console_out);
    channels->open_new(listing_channel, "listing.txt");

    TestParameters& t = state.test;
    t.dvar = "PDSI";
    t.dist = 300;
    t.mins = 1;
    t.minfy = 1950;
    t.minc = 1;
    t.armod = 0;
    t.nlag = 1;
    t.screen = 90;
    t.ntail = 2;
    t.nboot = 0;
    state.month_names[12] = "JJA";
    TestSettings& s = state.test_setup.settings;
    s.search_radius = 300.0f;
    s.calibration = {1950, 1979};
    s.verification = {1950, 1979};
    s.screen = 90;
    s.ntail = 2;
    s.chron_ar_window = {1700, 1979};
    state.test_setup.last_needed_year = 1979;
    state.settings.setting_ends[setting_calibration] = 1979;
    state.settings.setting_ends[setting_verification] = 1975;
    state.settings.hipass_years = 0;
    state.climate.point_number = 1;
    state.climate.latitude = 35.0f;
    state.climate.longitude = -110.0f;
  }
  ~ChainFixture() {
    channels.reset();
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }
  ChainFixture(const ChainFixture&) = delete;
  ChainFixture& operator=(const ChainFixture&) = delete;

  // Puts the chronologies in the header list and in their code's file.
  void add(const std::vector<Chronology>& chronologies) {
    for (const Chronology& c : chronologies) {
      const std::string h = header_text(c);
      ChronologyHeader header;
      header.line = h.substr(0, 80);
      header.line.resize(90, ' ');
      header.site = h.substr(0, 2) + "  " + h.substr(52, 48);
      header.site.resize(90, ' ');
      header.latitude = static_cast<float>(c.lat_deg) + static_cast<float>(c.lat_min) / 60.0f;
      header.longitude = static_cast<float>(c.lon_deg) + (c.lon_deg < 0 ? -1.0f : 1.0f) * static_cast<float>(c.lon_min) / 60.0f;
      header.first_year = c.first;
      header.last_year = c.last();
      state.headers.push_back(header);
      files_[c.code] += h + "\n" + decade_lines(c);
    }
    for (const auto& [code, text] : files_) {
      std::ofstream out(folder_ / (code + ".crns"), std::ios::binary);
      out << text;
    }
  }

  // The climate of the point: the season column of every pass holds
  // `target` (from `first`); passes beyond 0 may be given their own.
  void set_climate(int first, const std::vector<float>& target, int passes = 1) {
    ClimatePreparation& c = state.climate;
    c.clim_first = first;
    c.clim_years = static_cast<int>(target.size());
    c.clim_last = first + c.clim_years - 1;
    c.replicates.size_to(c.clim_years, passes + 1);
    std::fill(c.replicates.values.begin(), c.replicates.values.end(), 0.0f);
    for (int pass = 0; pass < passes; ++pass) set_target(pass, target);
  }
  void set_target(int pass, const std::vector<float>& target) {
    std::ranges::copy(target, state.climate.replicate_column(pass, season_column).begin());
  }

  std::string listing() {
    channels->close(listing_channel);
    const std::string text = file("listing.txt");
    channels->open_new(listing_channel, "listing2.txt");
    return text;
  }
  // What a channel wrote into its default file "FORnnn.DAT" (the channel is
  // closed first, so that everything is on disk).
  std::string channel_file(int channel) {
    channels->close(channel);
    return file(Channels::default_name(channel));
  }
  bool channel_file_exists(int channel) const {
    return std::filesystem::exists(folder_ / Channels::default_name(channel));
  }
  std::string file(const std::string& name) const {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  const std::filesystem::path& folder() const { return folder_; }

  RunState state;
  std::istringstream console_in;
  std::ostringstream console_out;
  std::unique_ptr<Channels> channels;
  std::unique_ptr<Console> console;

 private:
  std::filesystem::path folder_;
  std::map<std::string, std::string> files_;
};

// A site `km` kilometres due north of the fixture's point (35 N, 110 W):
// degrees and whole minutes, so the distance is known to about 1 km.
inline void place_north(Chronology& c, double km) {
  const double degrees = 35.0 + km / (6387.19513172506 * 3.14159265358979323846 / 180.0);
  c.lat_deg = static_cast<int>(degrees);
  c.lat_min = static_cast<int>((degrees - c.lat_deg) * 60.0 + 0.5);
  if (c.lat_min == 60) {
    ++c.lat_deg;
    c.lat_min = 0;
  }
  c.lon_deg = -110;
  c.lon_min = 0;
}

}  // namespace quorvane::testing
