// A run state ready for the per-test set-up and the grid-point stages: a
// temporary folder with a small climate field file, its channels, and the
// settings of a working run, which each test changes where it needs to.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "format/format.hpp"
#include "platform/channels.hpp"
#include "platform/console.hpp"
#include "platform/stop.hpp"
#include "run/parameters.hpp"
#include "run/state.hpp"

namespace quorvane::testing {

// The monthly value of a grid point in a year, as the fixture writes it.
using ClimateValue = std::function<float(int point, int year, int month)>;

class StageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    state = RunState{};
    folder = std::filesystem::temp_directory_path() /
             ("quorvane_stage_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    channels = std::make_unique<Channels>(folder);
    console = std::make_unique<Console>(console_in, console_out);

    Settings& s = state.settings;
    s.climate_file = "pdsi.grid.txt";
    s.climate_format = "(1x,i4,12f7.2)";
    s.setting_values[setting_calibration] = 1911;
    s.setting_ends[setting_calibration] = 1920;
    s.setting_values[setting_verification] = 1901;
    s.setting_ends[setting_verification] = 1910;
    s.mask_ruler = "JFMAMJJASONDJFMAMJJASOND                ";
    set_mask("00000113");
    s.min_nest_corr = 0.5f;
    state.grid = {{35.60f, -110.77f, "a"}, {33.80f, -110.81f, "b"}};
    state.headers.resize(3);
    state.ntest = 1;
    set_test("PDSI    500    1   1700     5     0      2     90      2      1      0   0.000      0       0");
    value = [](int point, int year, int month) {
      // Positive values with some spread from year to year, no two years
      // of a month alike.
      return 1.0f + 0.5f * static_cast<float>(point) + static_cast<float>((year * 7 + month * 3) % 11) * 0.37f +
             static_cast<float>(month) * 0.01f + static_cast<float>(year - 1900) * 0.02f;
    };
  }
  void TearDown() override {
    channels.reset();
    std::error_code error;
    std::filesystem::remove_all(folder, error);
  }

  void set_mask(const std::string& mask) {
    state.settings.climate_mask = mask;
    state.settings.climate_mask.resize(24, ' ');
    state.season = decode_season(state.settings.mask_ruler, state.settings.climate_mask);
    state.month_names[12] = state.season.code;
  }

  // Fills the test values the way the test-line reader does.
  void set_test(const std::string& line) {
    std::istringstream in(line);
    TestParameters& t = state.test;
    std::string dvar;
    in >> dvar >> t.dist >> t.mins >> t.minfy >> t.minc >> t.armod >> t.nlag >> t.screen >> t.ntail >> t.scale >>
        t.save >> t.wgt >> t.hplp >> t.nboot;
    t.dvar = dvar;
    t.dvar.resize(4, ' ');
    state.settings.setting_values[setting_radius] = static_cast<float>(t.dist);
    state.settings.setting_values[setting_min_series] = static_cast<float>(t.mins);
    state.settings.setting_values[setting_screen] = static_cast<float>(t.screen);
    state.settings.setting_values[setting_tails] = static_cast<float>(t.ntail);
    state.derived.hplp_active = std::abs(t.hplp) < 5 ? 0 : 1;
    state.derived.ar_text = t.armod <= 0 ? " NO" : "YES";
  }

  // One block per grid point, years first..last, and opens it on channel 9.
  void write_climate(int first, int last) {
    std::ofstream out(folder / state.settings.climate_file, std::ios::binary);
    Format record("(1x,i4,12f7.2)");
    for (std::size_t point = 0; point < state.grid.size(); ++point) {
      out << "GRID POINT " << point + 1 << " HEADER\n";
      for (int year = first; year <= last; ++year) {
        std::vector<Arg> args{Arg(year)};
        std::vector<float> months;
        for (int m = 1; m <= 12; ++m) months.push_back(value(static_cast<int>(point), year, m));
        args.emplace_back(std::span<const float>(months));
        out << record.write(std::span<const Arg>(args));
      }
    }
    out.close();
    ASSERT_TRUE(channels->open_existing(climate_channel, state.settings.climate_file));
  }

  // The value as the file holds it (two decimals).
  float stored(int point, int year, int month) const {
    return std::stof(format_real(value(point, year, month), 7, 2));
  }

  std::string read(const std::string& name) const {
    std::ifstream in(folder / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(folder / name); }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  std::filesystem::path folder;
  std::istringstream console_in;
  std::ostringstream console_out;
  std::unique_ptr<Channels> channels;
  std::unique_ptr<Console> console;
  RunState state;
  ClimateValue value;
};

}  // namespace quorvane::testing
