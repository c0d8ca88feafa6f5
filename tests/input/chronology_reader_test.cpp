#include "input/chronology_reader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/stop.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// A chronology header line of 100 columns: code 1-2, site id 7-12, species
// 16-19, years 22-26 and 29-32, latitude 35-37 and 39-40, longitude 43-46
// and 48-49, site name from 53.
std::string header_line(const std::string& code, const std::string& id, int first, int last,
                        int lat_deg, int lat_min, int lon_deg, int lon_min, const std::string& name) {
  std::string h(100, ' ');
  auto put = [&h](std::size_t at, const std::string& text) { h.replace(at, text.size(), text); };
  char text[16];
  put(0, code);
  put(6, id);
  put(15, "PSME");
  std::snprintf(text, sizeof text, "%5d", first);
  put(21, text);
  std::snprintf(text, sizeof text, "%4d", last);
  put(28, text);
  std::snprintf(text, sizeof text, "%3d", lat_deg);
  put(34, text);
  std::snprintf(text, sizeof text, "%2d", lat_min);
  put(38, text);
  std::snprintf(text, sizeof text, "%4d", lon_deg);
  put(42, text);
  std::snprintf(text, sizeof text, "%2d", lon_min);
  put(47, text);
  put(52, name);
  return h;
}

// header_site as the header list reader builds it: code, two blanks, the
// site name (columns 53-100), blank-padded to 90.
std::string site_of(const std::string& header) {
  std::string site = header.substr(0, 2) + "  " + header.substr(52, 48);
  site.resize(90, ' ');
  return site;
}

int decade_offset(int year) { return ((year % 10) + 10) % 10; }

// Decade lines written by hand: the first line is labelled with the first
// year, slots before it and after the last value hold 9990 with depth 0, and
// a series whose last value is in slot 10 gets one more line of 9990s.
std::string decade_lines(const std::string& id, int first, const std::vector<int>& fields,
                         const std::vector<int>& depths) {
  std::string out;
  char text[16];
  std::size_t next = 0;
  int label = first;
  int slot = decade_offset(first);
  bool more = true;
  while (more) {
    std::snprintf(text, sizeof text, "%-6s%4d", id.c_str(), label);
    std::string line = text;
    for (int j = 0; j < 10; ++j) {
      int field = 9990, depth = 0;
      if (j >= slot && next < fields.size()) {
        field = fields[next];
        depth = depths[next];
        ++next;
      }
      std::snprintf(text, sizeof text, "%4d%3d", field, depth);
      line += text;
    }
    out += line + "\n";
    more = next < fields.size() || (slot < 10 && line.find("9990", 10) == std::string::npos);
    label = label - decade_offset(label) + 10;
    slot = 0;
  }
  return out;
}

// A series of `n` years from `first`: value fields 500 + year mod 400, depths
// from the given list (the last one repeated).
struct Series {
  int first;
  std::vector<int> fields;
  std::vector<int> depths;
};
Series make_series(int first, int n, std::vector<int> depth_start = {9}) {
  Series s{first, {}, {}};
  for (int i = 0; i < n; ++i) {
    s.fields.push_back(500 + (((first + i) % 400) + 400) % 400);
    s.depths.push_back(depth_start[std::min<std::size_t>(i, depth_start.size() - 1)]);
  }
  return s;
}
// As the reader scales an index field: field x 0.001 in single precision.
float value_of(int year) { return static_cast<float>(500 + ((year % 400) + 400) % 400) * 0.001f; }

class ChronologyReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::temp_directory_path() /
             ("quorvane_trread_" + std::to_string(::getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    channels = std::make_unique<Channels>(folder);
    ASSERT_TRUE(channels->open_new(7, "listing.txt"));
    settings.listing_channel = 7;
    settings.chron_channel = 10;
    settings.minc = 0;
    settings.minfy = 1700;
  }
  void TearDown() override {
    channels.reset();
    fs::remove_all(folder);
  }

  // Adds a header; returns its header line (the copy that goes on the file).
  std::string add_header(const std::string& code, const std::string& name, int first, int last,
                         int lat_deg = 35, int lat_min = 30) {
    std::string h = header_line(code, "SITE01", first, last, lat_deg, lat_min, -110, 15, name);
    sites.push_back(site_of(h));
    float lat = static_cast<float>(std::abs(lat_deg)) + static_cast<float>(lat_min) / 60.0f;
    coords.push_back({lat_deg < 0 ? -lat : lat, -110.25f});
    // The header list reader shifts southern sites one year later.
    header_spans.push_back(lat_deg < 0 ? YearSpan{first + 1, last + 1} : YearSpan{first, last});
    return h;
  }
  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder / name, std::ios::binary) << text;
  }
  void preset(int rows, int cols) {
    matrix_rows = rows;
    values.assign(static_cast<std::size_t>(rows) * cols, -9.99f);
    depths.assign(static_cast<std::size_t>(rows) * cols, -99);
    matrix_cols = cols;
  }
  MatrixView<float> matrix() { return {values.data(), matrix_rows, matrix_cols}; }
  MatrixView<int> depth() { return {depths.data(), matrix_rows, matrix_cols}; }

  bool read(const std::vector<int>& found) {
    if (values.empty()) preset(100, static_cast<int>(std::max<std::size_t>(found.size(), 1)));
    spans = header_spans;
    spans.push_back({-1, -1});  // the common-span row
    std::vector<float> dist;
    for (std::size_t i = 0; i < found.size(); ++i) dist.push_back(10.0f * static_cast<float>(i + 1) + 0.25f);
    bool open = true;
    bool ok = trread(static_cast<int>(found.size()), found, dist, sites, coords, spans, matrix(),
                     depth(), settings, open, *channels, console, work);
    return ok;
  }
  std::string listing() {
    channels->close(7);
    std::ifstream in(folder / "listing.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  Stop stop_of(const std::vector<int>& found) {
    try {
      read(found);
    } catch (const Stop& stop) {
      return stop;
    }
    ADD_FAILURE() << "the read did not stop";
    return {};
  }

  fs::path folder;
  std::unique_ptr<Channels> channels;
  std::istringstream console_in;
  std::ostringstream console_out;
  Console console{console_in, console_out};
  ChronologyReadSettings settings;
  ChronologyWork work;
  std::vector<std::string> sites;
  std::vector<SiteCoord> coords;
  std::vector<YearSpan> header_spans;  // as the header list gives them
  std::vector<YearSpan> spans;         // chron_span: the headers, then the common span
  std::vector<float> values;
  std::vector<int> depths;
  int matrix_rows = 0, matrix_cols = 0;
};


TEST_F(ChronologyReaderTest, ReadsAndAlignsSeriesOnTheirCommonFirstYear) {
  const Series a = make_series(1653, 20);
  const Series b = make_series(1660, 6, {1, 2, 3});
  // The same result whether the second series stands after the first in the
  // file or before it (then the lookup wraps round the file once).
  for (bool b_first : {false, true}) {
    SCOPED_TRACE(b_first ? "second series before the first" : "file in header order");
    sites.clear(), coords.clear(), header_spans.clear(), values.clear();
    channels->open_new(7, "listing.txt");
    const std::string ha = add_header("AZ", "SITE A MOUNTAIN", 1653, 1672);
    const std::string hb = add_header("AZ", "SITE B CANYON", 1660, 1665);
    const std::string text_a = ha + "\n" + decade_lines("AZA001", a.first, a.fields, a.depths);
    const std::string text_b = hb + "\n" + decade_lines("AZB001", b.first, b.fields, b.depths);
    write("AZ.crns", b_first ? text_b + text_a : text_a + text_b);

    ASSERT_TRUE(read({0, 1}));
    EXPECT_EQ(spans[0], (YearSpan{1653, 1672}));
    EXPECT_EQ(spans[1], (YearSpan{1660, 1665}));
    EXPECT_EQ(spans[2], (YearSpan{1653, 1672}));
    for (int r = 0; r < 20; ++r) {
      EXPECT_FLOAT_EQ(matrix()(r, 0), value_of(1653 + r)) << r;
      EXPECT_EQ(depth()(r, 0), 9);
    }
    EXPECT_EQ(matrix()(20, 0), -9.99f);
    for (int r = 0; r < 7; ++r) {
      EXPECT_EQ(matrix()(r, 1), -9.99f) << r;
      EXPECT_EQ(depth()(r, 1), -99) << r;
    }
    const int b_depths[] = {1, 2, 3, 3, 3, 3};
    for (int r = 7; r < 13; ++r) {
      EXPECT_FLOAT_EQ(matrix()(r, 1), value_of(1660 + r - 7)) << r;
      EXPECT_EQ(depth()(r, 1), b_depths[r - 7]) << r;
    }
    EXPECT_EQ(matrix()(13, 1), -9.99f);
    EXPECT_EQ(depth()(13, 1), -99);
    EXPECT_EQ(listing(),
              "   ==> FILE AZ.crns   OPENED AND READ - ALL FILES TRUNCATED TO NC.GE.0\n"
              "\n"
              "      1     1  1653  1672     10.25 km   " + sites[0] + "\n"
              "      2     2  1660  1665     20.25 km   " + sites[1] + "\n");
  }
}

TEST_F(ChronologyReaderTest, FileRules) {
  const Series s = make_series(1701, 5);
  // Codes AA, BB, AA: the file of a code stays open for consecutive
  // chronologies of that code only.
  const std::string h0 = add_header("AA", "FIRST OF AA", 1701, 1705);
  const std::string h1 = add_header("BB", "ONLY OF BB", 1701, 1705);
  const std::string h2 = add_header("AA", "SECOND OF AA", 1701, 1705);
  write("AA.crns", h0 + "\n" + decade_lines("AA0001", 1701, s.fields, s.depths) + h2 + "\n" +
                       decade_lines("AA0002", 1701, s.fields, s.depths));
  write("BB.crns", h1 + "\n" + decade_lines("BB0001", 1701, s.fields, s.depths));
  ASSERT_TRUE(read({0, 1, 2}));
  std::string text = listing();
  const std::string opened = " OPENED AND READ";
  std::vector<std::string> files;
  for (std::size_t at = text.find(opened); at != std::string::npos; at = text.find(opened, at + 1))
    files.push_back(text.substr(at - 9, 9));
  EXPECT_EQ(files, (std::vector<std::string>{"AA.crns  ", "BB.crns  ", "AA.crns  "}));

  // Both names present: the one with "!" in front is read.
  sites.clear(), coords.clear(), header_spans.clear(), values.clear();
  channels->open_new(7, "listing.txt");
  const std::string h = add_header("AZ", "MARKED SITE", 1701, 1705);
  Series other = s;
  for (int& f : other.fields) f += 100;
  write("AZ.crns", h + "\n" + decade_lines("AZ0001", 1701, s.fields, s.depths));
  write("!AZ.crns", h + "\n" + decade_lines("AZ0001", 1701, other.fields, other.depths));
  ASSERT_TRUE(read({0}));
  EXPECT_FLOAT_EQ(matrix()(0, 0), value_of(1701) + 0.1f);
  EXPECT_NE(listing().find("   ==> FILE !AZ.crns  OPENED AND READ"), std::string::npos);
}

TEST_F(ChronologyReaderTest, SouthernSiteIsOneYearLater) {
  // Latitude -33 30: the header list gives 1701-1710 for a file series of
  // 1700-1709.
  const Series s = make_series(1700, 10);
  const std::string h = add_header("CL", "SOUTHERN SITE", 1700, 1709, -33, 30);
  EXPECT_EQ(header_spans[0], (YearSpan{1701, 1710}));
  write("CL.crns", h + "\n" + decade_lines("CL0001", 1700, s.fields, s.depths));
  ASSERT_TRUE(read({0}));
  EXPECT_EQ(spans[0], (YearSpan{1701, 1710}));
  EXPECT_EQ(spans[1], (YearSpan{1701, 1710}));
  EXPECT_FLOAT_EQ(matrix()(0, 0), value_of(1700));
}

TEST_F(ChronologyReaderTest, LeadingYearsOfLowDepthAreDropped) {
  struct Case {
    const char* what;
    int minc, minfy, first;
    std::vector<int> depths;
    int expected_first;
  };
  const Case cases[] = {
      {"depths 1,1,2 below MINC 3 go", 3, 1800, 1790, {1, 1, 2, 5}, 1793},
      {"never past MINFY, although the depth there is low", 3, 1800, 1799, {1, 1, 2, 5}, 1800},
      {"MINC 0 drops nothing", 0, 1800, 1790, {0, 0, 0, 5}, 1790},
      {"MINC below 0 drops nothing", -2, 1800, 1790, {0, 0, 0, 5}, 1790},
      {"a first year after MINFY keeps everything", 3, 1780, 1790, {1, 1, 1, 5}, 1790},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sites.clear(), coords.clear(), header_spans.clear(), values.clear();
    settings.minc = c.minc;
    settings.minfy = c.minfy;
    const Series s = make_series(c.first, 30, c.depths);
    const std::string h = add_header("TR", "TRUNCATED SITE", c.first, c.first + 29);
    write("TR.crns", h + "\n" + decade_lines("TR0001", c.first, s.fields, s.depths));
    ASSERT_TRUE(read({0}));
    EXPECT_EQ(spans[0], (YearSpan{c.expected_first, c.first + 29}));
    EXPECT_EQ(spans[1], spans[0]);
    const int dropped = c.expected_first - c.first;
    EXPECT_FLOAT_EQ(matrix()(0, 0), value_of(c.expected_first));
    EXPECT_EQ(depth()(0, 0), s.depths[static_cast<std::size_t>(dropped)]);
    EXPECT_FLOAT_EQ(matrix()(29 - dropped, 0), value_of(c.first + 29));
    EXPECT_EQ(matrix()(30 - dropped, 0), -9.99f);
  }
}

TEST_F(ChronologyReaderTest, ListingOfTheOpenedFileAndNothingFound) {
  const Series s = make_series(1701, 5);
  for (int minc : {9, 12}) {
    sites.clear(), coords.clear(), header_spans.clear(), values.clear();
    channels->open_new(7, "listing.txt");
    settings.minc = minc;
    const std::string h = add_header("AZ", "ANY SITE", 1701, 1705);
    write("AZ.crns", h + "\n" + decade_lines("AZ0001", 1701, s.fields, s.depths));
    ASSERT_TRUE(read({0}));
    const std::string expected = "TRUNCATED TO NC.GE." + std::to_string(minc) + "\n\n";
    EXPECT_NE(listing().find(expected), std::string::npos) << minc;
  }
  // No chronology found: only the common-span row is written.
  channels->open_new(7, "listing.txt");
  values.clear();
  ASSERT_TRUE(read({}));
  EXPECT_EQ(spans.back(), (YearSpan{9999, -9999}));
  EXPECT_EQ(spans[0], header_spans[0]);
  EXPECT_EQ(listing(), "");
}

TEST_F(ChronologyReaderTest, DecadeLineShapesThatRead) {
  struct Case {
    const char* what;
    int first, n;
    // Edits the decade lines of the series before they go on the file.
    std::string (*edit)(std::string);
  };
  const Case cases[] = {
      {"negative first year: -3 in slot 8, next lines 0 and 10", -3, 16,
       [](std::string t) { return t; }},
      {"last value in slot 10, then a line of end values", 1650, 10, [](std::string t) { return t; }},
      {"a blank line among the decade lines is skipped", 1653, 20,
       [](std::string t) { return t.insert(t.find('\n') + 1, "\n"); }},
      {"a line with blank year columns is skipped", 1653, 20,
       [](std::string t) { return t.insert(t.find('\n') + 1, "xxxxxx    comment\n"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sites.clear(), coords.clear(), header_spans.clear(), values.clear();
    const Series s = make_series(c.first, c.n);
    const std::string h = add_header("DL", "DECADE SITE", c.first, c.first + c.n - 1);
    write("DL.crns", h + "\n" + c.edit(decade_lines("DL0001", c.first, s.fields, s.depths)));
    ASSERT_TRUE(read({0}));
    EXPECT_EQ(spans[0], (YearSpan{c.first, c.first + c.n - 1}));
    for (int r = 0; r < c.n; ++r) EXPECT_FLOAT_EQ(matrix()(r, 0), value_of(c.first + r)) << r;
    EXPECT_EQ(matrix()(c.n, 0), -9.99f);
  }
}

TEST_F(ChronologyReaderTest, FormatBlockSeriesCountsAsMeetingMinc) {
  // A format block has no sample depths: none of its years is dropped and
  // each carries MINC as its depth.
  settings.minc = 5;
  settings.minfy = 1800;
  const std::string h = add_header("FB", "BLOCK SITE", 1701, 1705);
  char count_line[40];
  std::snprintf(count_line, sizeof count_line, "  %8d  %8d  %s", 5, 1701, "(5f8.3)");
  std::string title(79, ' ');
  title.replace(0, 11, "BLOCK TITLE");
  write("FB.crns", h + "\n" + title + "#\n" + count_line + "\n" +
                       "   0.500   0.600   0.700   0.800   0.900\n");
  ASSERT_TRUE(read({0}));
  EXPECT_EQ(spans[0], (YearSpan{1701, 1705}));
  for (int r = 0; r < 5; ++r) {
    EXPECT_FLOAT_EQ(matrix()(r, 0), 0.5f + 0.1f * static_cast<float>(r)) << r;
    EXPECT_EQ(depth()(r, 0), 5) << r;
  }
}

TEST_F(ChronologyReaderTest, FailuresStopOrInScanModeReturn) {
  // Every file starts with a good chronology (header copy on line 1, decade
  // lines 2-4); the failing one is header 2, its copy on line 5.
  const std::string first_list_line = " ==> HEADER   1 OF THE TREE-RING HEADER LIST, FILE ";
  const std::string list_line = " ==> HEADER   2 OF THE TREE-RING HEADER LIST, FILE ";
  struct Case {
    const char* what;
    std::string code, name;
    int first, last;
    std::string file_text;  // after the header copy; empty: no file at all
    std::string expected;   // with KEY for the key and SITE for header_site
  };
  const Series s = make_series(1653, 20);
  const std::string lines = decade_lines("AZ0001", 1653, s.fields, s.depths);
  std::string with_letters = lines;
  const std::size_t second = with_letters.find('\n') + 1;
  with_letters.replace(second + 10, 4, "12x4");
  const std::string bad_line = with_letters.substr(second, with_letters.find('\n', second) - second);
  const Series t = make_series(1650, 20);
  std::string unended = decade_lines("AZ0001", 1650, t.fields, t.depths);
  unended.erase(unended.rfind("AZ0001"));  // the closing line of end values
  const Series g = make_series(1653, 30);
  std::string gap = decade_lines("AZ0001", 1653, g.fields, g.depths);
  const std::size_t at1670 = gap.find("AZ00011670");
  gap.erase(at1670, gap.find('\n', at1670) + 1 - at1670);
  char count_line[40];
  std::snprintf(count_line, sizeof count_line, "  %8d  %8d  %s", 5, 1653, "(5f8.3)");
  const std::string block = std::string(79, ' ') + "#\n" + count_line + "\n   0.500   0.600   0.7x0\n";
  const std::string mismatch = "\n MISMATCH BETWEEN FIRST AND LAST YEARS OF DATA\n KEY     KEY  ";
  // Longer than the 100 rows the reader is given: the true years still show.
  const Series o = make_series(1653, 120);
  const std::string overlong = decade_lines("AZ0001", 1653, o.fields, o.depths);
  std::snprintf(count_line, sizeof count_line, "  %8d  %8d  %s", 150, 1653, "(5f8.3)");
  const std::string long_block = std::string(79, ' ') + "#\n" + count_line + "\n   0.500   0.600   0.700\n";

  const std::vector<Case> cases = {
      {"no file under either name", "ZZ", "NOWHERE SITE", 1653, 1672, "",
       "\n TREE-RING DATA FILE NOT FOUND: ZZ.crns    SITE\n" + first_list_line + "ZZ.crns\n"},
      {"a header not in its file", "AZ", "MISSING SITE", 1653, 1672, "-",
       "\n TREE-RING SERIES IN FILE AZ.crns   NOT FOUND: KEY   IER:   1\n" + list_line +
           "AZ.crns\n"},
      {"years that disagree with the header", "AZ", "LONGER SITE", 1653, 1673, lines,
       mismatch + "  1653  1653  1673  1672     0     1\n" + list_line + "AZ.crns, LINE      5\n"},
      {"a value field with letters", "AZ", "LETTER SITE", 1653, 1672, with_letters,
       mismatch + "  1653  1653  1672  1662     0    10\n"
                  " ==> LINE      7 DOES NOT READ AS A DECADE LINE OF THE SERIES:\n " +
           bad_line + "\n" + list_line + "AZ.crns, LINE      5\n"},
      {"a decade line missing (a gap)", "AZ", "GAP SITE", 1653, 1682, gap,
       mismatch + "  1653  1653  1682  1672     0    10\n" + list_line + "AZ.crns, LINE      5\n"},
      {"a file that ends inside the series", "AZ", "UNENDED SITE", 1650, 1669, unended,
       "\n TREE-RING SERIES IN FILE AZ.crns   ENDS BEFORE ITS END VALUE: KEY\n"
       " ==> THE FILE ENDS AFTER LINE      7\n" + list_line + "AZ.crns, LINE      5\n"},
      {"a format block whose values stop early", "AZ", "SHORT BLOCK SITE", 1653, 1657, block,
       mismatch + "  1653  1653  1657  1654     0     3\n"
                  " ==> THE FORMAT BLOCK HOLDS     2 OF ITS     5 VALUES\n" + list_line +
           "AZ.crns, LINE      5\n"},
      {"a series longer than the rows hold", "AZ", "OVERLONG SITE", 1653, 1672, overlong,
       mismatch + "  1653  1653  1672  1772     0  -100\n" + list_line + "AZ.crns, LINE      5\n"},
      {"a format block longer than the rows hold", "AZ", "OVERLONG BLOCK", 1653, 1657, long_block,
       mismatch + "  1653  1653  1657  1802     0  -145\n" + list_line + "AZ.crns, LINE      5\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int scan : {0, 1}) {
      sites.clear(), coords.clear(), header_spans.clear(), values.clear();
      fs::remove(folder / "AZ.crns");
      channels->open_new(7, "listing.txt");
      console_out.str("");
      settings.scan_mode = scan;
      // A good first chronology, then the failing one.
      const std::string good = add_header(c.code, "GOOD SITE", 1653, 1672);
      const std::string h = add_header(c.code, c.name, c.first, c.last);
      if (!c.file_text.empty()) {
        std::string text = good + "\n" + lines;
        if (c.file_text != "-") text += h + "\n" + c.file_text;
        write(c.code + ".crns", text);
      }
      ASSERT_EQ(std::count(lines.begin(), lines.end(), '\n'), 3);
      std::string expected = c.expected;
      const std::string key = sites[1].substr(4, 25);
      for (std::size_t at; (at = expected.find("KEY")) != std::string::npos;) expected.replace(at, 3, key);
      // A missing file fails at the first chronology already.
      if (std::size_t at = expected.find("SITE\n"); at != std::string::npos)
        expected.replace(at, 4, sites[0]);
      if (scan == 0) {
        Stop stop = stop_of({0, 1});
        EXPECT_EQ(stop.kind, Stop::Kind::fatal);
        EXPECT_EQ(stop.pause, std::string());
        EXPECT_EQ(stop.console, expected);
      } else {
        EXPECT_FALSE(read({0, 1}));
        const std::string shown = console_out.str();
        ASSERT_GE(shown.size(), expected.size());
        EXPECT_EQ(shown.substr(shown.size() - expected.size()), expected);
        // Nothing of the failing series is stored, and no common span.
        EXPECT_EQ(spans.back(), (YearSpan{-1, -1}));
        EXPECT_EQ(matrix()(0, 1), -9.99f);
        EXPECT_EQ(depth()(0, 1), -99);
      }
      EXPECT_NE(listing().find(expected), std::string::npos);
    }
  }
}

TEST_F(ChronologyReaderTest, StabilisationReplacesTheColumnOrKeepsIt) {
  settings.stabilize = true;
  const Series s = make_series(1701, 40);
  const std::string h = add_header("ST", "STABLE SITE", 1701, 1740);
  Series flat = make_series(1701, 40);
  std::fill(flat.fields.begin(), flat.fields.end(), 500);  // 0.5: exact in binary, so every deviation is 0
  const std::string hf = add_header("ST", "FLAT SITE", 1701, 1740);
  write("ST.crns", h + "\n" + decade_lines("ST0001", 1701, s.fields, s.depths) + hf + "\n" +
                       decade_lines("ST0002", 1701, flat.fields, flat.depths));
  ASSERT_TRUE(read({0, 1}));
  // The first column is what the stabiliser makes of the series with a
  // period of a quarter of its length.
  std::vector<float> x, smooth(40);
  for (int r = 0; r < 40; ++r) x.push_back(value_of(1701 + r));
  std::vector<int> d(40, 9);
  SplineWork spline_work;
  ASSERT_EQ(stabit(x, smooth, d, 10, 2100, spline_work), 0);
  for (int r = 0; r < 40; ++r) EXPECT_EQ(matrix()(r, 0), x[static_cast<std::size_t>(r)]) << r;
  // A constant series has no deviations to smooth: it stays as read.
  for (int r = 0; r < 40; ++r) EXPECT_EQ(matrix()(r, 1), 0.5f) << r;
  EXPECT_EQ(console_out.str(), " STABLE SPLINE <0 FOR TREE-RING SERIES : " + sites[1].substr(4, 25) + "\n");
}

// Six real Douglas-fir chronologies of the Southwest (tests/data/southwest),
// each put behind a header line of its own and gathered into one file per
// state: Arizona's in reverse order (every lookup wraps round the file), New
// Mexico's in order. Between them they hold every layout the real files
// have: index values of 1000 and more touching the depth field before them
// (with depths of 100 and more, no blank at all between the fields), a
// series ending on a full decade line with no end value of its own (az558,
// stopped by the padding of the next series' first line), and early, zero
// and negative years.
class RealChronologies : public ChronologyReaderTest {
 protected:
  struct Site {
    std::string code, file;
    float lat, lon;
    int first, last, first_deep;
  };
  void load() {
    const fs::path dir = fs::path(QUORVANE_SOURCE_DIR) / "tests/data/southwest";
    std::ifstream csv(dir / "sites.csv");
    ASSERT_TRUE(csv.is_open()) << "the real chronologies are not at " << dir;
    std::string row;
    std::getline(csv, row);
    while (std::getline(csv, row)) {
      std::vector<std::string> f;
      std::stringstream cells(row);
      for (std::string cell; std::getline(cells, cell, ',');) f.push_back(cell);
      real.push_back({f[0], f[1], std::stof(f[2]), std::stof(f[3]), std::stoi(f[5]), std::stoi(f[6]),
                      std::stoi(f[7])});
    }
    ASSERT_EQ(real.size(), 6u);
    std::map<std::string, std::vector<std::string>> files;
    for (const Site& site : real) {
      const int lat_deg = static_cast<int>(site.lat);
      const int lon_deg = static_cast<int>(site.lon);
      const int lat_min = static_cast<int>(std::lround((site.lat - lat_deg) * 60));
      const int lon_min = static_cast<int>(std::lround(std::abs(site.lon - lon_deg) * 60));
      const std::string h = header_line(site.code.substr(0, 2), site.code, site.first, site.last,
                                        lat_deg, lat_min, lon_deg, lon_min,
                                        site.code + " DOUGLAS-FIR " + site.file);
      sites.push_back(site_of(h));
      coords.push_back({site.lat, site.lon});
      header_spans.push_back({site.first, site.last});
      std::ifstream in(dir / site.file, std::ios::binary);
      ASSERT_TRUE(in.is_open()) << "the real chronology " << site.file << " is not in " << dir;
      std::stringstream text;
      text << in.rdbuf();
      files[site.code.substr(0, 2)].push_back(h + "\n" + text.str());
    }
    std::string az, nm;
    for (auto it = files["AZ"].rbegin(); it != files["AZ"].rend(); ++it) az += *it;
    for (const std::string& t : files["NM"]) nm += t;
    write("AZ.crns", az);
    write("NM.crns", nm);
    for (int i = 0; i < static_cast<int>(real.size()); ++i) found.push_back(i);
  }
  std::vector<Site> real;
  std::vector<int> found;
};

TEST_F(RealChronologies, EveryFileReadsEndToEnd) {
  ASSERT_NO_FATAL_FAILURE(load());
  // -136 to 2010 is 2147 years: more than the 2100 rows of the build.
  preset(2200, 6);
  ASSERT_TRUE(read(found));
  for (std::size_t k = 0; k < real.size(); ++k)
    EXPECT_EQ(spans[k], (YearSpan{real[k].first, real[k].last})) << real[k].code;
  EXPECT_EQ(spans[6], (YearSpan{-136, 2010}));

  // az514.crn (header 1, column 0), by eye:
  // xxxstd15669990  09990  09990  09990  09990  09990  0 485  1 295  11056  1 999  1
  // xxxstd1580 511  21116  21046  2 594  2 368  2 545  2 885  2 907  21458  21059  2
  // xxxstd19801084 241033 241044 241096 241053 241739 241254 241408 249990  09990  0
  struct Decade {
    int column, year;
    std::vector<float> values;
    std::vector<int> depths;
  };
  const Decade decades[] = {
      {0, 1566, {0.485f, 0.295f, 1.056f, 0.999f}, {1, 1, 1, 1}},
      {0, 1580,
       {0.511f, 1.116f, 1.046f, 0.594f, 0.368f, 0.545f, 0.885f, 0.907f, 1.458f, 1.059f},
       {2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
      {0, 1980,
       {1.084f, 1.033f, 1.044f, 1.096f, 1.053f, 1.739f, 1.254f, 1.408f, -9.99f},
       {24, 24, 24, 24, 24, 24, 24, 24, -99}},
      // az558.crn (header 2, column 1) ends on a full decade line:
      // xxxstd19901083 591416 591626 59 929 59 906 59 744 59 490 59 871 591235 59 991 49
      {1, 1990,
       {1.083f, 1.416f, 1.626f, 0.929f, 0.906f, 0.744f, 0.490f, 0.871f, 1.235f, 0.991f, -9.99f},
       {59, 59, 59, 59, 59, 59, 59, 59, 59, 49, -99}},
      // nm572.crn (header 5, column 4), negative years:
      // xxxstd-1369990  09990  09990  09990  0 368  2 813  4 673  4 174  4 317  4 560  4
      // xxxstd-130 449  4 781  4 631  4 451  41406  41293  41510  42661  42647  41828  4
      {4, -136, {0.368f, 0.813f, 0.673f, 0.174f, 0.317f, 0.560f}, {2, 4, 4, 4, 4, 4}},
      {4, -130,
       {0.449f, 0.781f, 0.631f, 0.451f, 1.406f, 1.293f, 1.510f, 2.661f, 2.647f, 1.828f},
       {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
      // nm615.crn (header 6, column 5), from year 0; depths of 100 and more
      // run into the values after them:
      // xxxstd   0 495  4 601  4 249  4 217  4 374  4 566  4 576  4 766  4 525  4 899  4
      // xxxstd180010521311139131132613111441311398131 960131 1821311156131 554132 838132
      {5, 0, {0.495f, 0.601f, 0.249f, 0.217f, 0.374f, 0.566f, 0.576f, 0.766f, 0.525f, 0.899f},
       {4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
      {5, 1800,
       {1.052f, 1.139f, 1.326f, 1.144f, 1.398f, 0.960f, 0.182f, 1.156f, 0.554f, 0.838f},
       {131, 131, 131, 131, 131, 131, 131, 131, 132, 132}},
  };
  ASSERT_EQ(real[0].code, "AZ514");
  ASSERT_EQ(real[1].code, "AZ558");
  ASSERT_EQ(real[4].code, "NM572");
  ASSERT_EQ(real[5].code, "NM615");
  for (const Decade& d : decades) {
    for (std::size_t j = 0; j < d.values.size(); ++j) {
      const int row = d.year + static_cast<int>(j) + 136;
      EXPECT_FLOAT_EQ(matrix()(row, d.column), d.values[j]) << d.year + static_cast<int>(j);
      EXPECT_EQ(depth()(row, d.column), d.depths[j]) << d.year + static_cast<int>(j);
    }
  }
  // Both files opened once each.
  const std::string text = listing();
  EXPECT_NE(text.find("   ==> FILE AZ.crns   OPENED AND READ"), std::string::npos);
  EXPECT_NE(text.find("   ==> FILE NM.crns   OPENED AND READ"), std::string::npos);
}

TEST_F(RealChronologies, LongerThanTheBuildHoldsIsRefused) {
  ASSERT_NO_FATAL_FAILURE(load());
  // nm572's header promises 2129 years: more than the 2100 rows of the
  // build, before any truncation. The limit stop names the header before
  // anything is read.
  preset(2100, 6);
  Stop stop = stop_of(found);
  EXPECT_EQ(stop.kind, Stop::Kind::limit);
  EXPECT_EQ(stop.status, 3);
  EXPECT_EQ(stop.console,
            "\n> You are trying to process a tree-ring series longer than allowed:    2129  vs   2100\n"
            "> It is header   5 of the tree-ring header list, NM NM572 DOUGLAS-FIR nm572.c, with years  -136 to  1992\n"
            "> The program will not work. Remove the series from the header list or rebuild the\n"
            "> program with a larger MXY option (the years of tree-ring data to use) to use it.\n");
  // With room to read them and MINC 5, each series starts at its first year
  // of five samples, the year that sites.csv lists (all are 1700 or earlier).
  preset(2200, 6);
  settings.minc = 5;
  ASSERT_TRUE(read(found));
  for (std::size_t k = 0; k < real.size(); ++k) {
    EXPECT_EQ(spans[k], (YearSpan{real[k].first_deep, real[k].last})) << real[k].code;
    EXPECT_GE(depth()(real[k].first_deep - 103, static_cast<int>(k)), 5) << real[k].code;
  }
  EXPECT_EQ(spans[6], (YearSpan{103, 2010}));
}

TEST_F(ChronologyReaderTest, HeaderPromisingMoreYearsThanTheRowsIsALimitStop) {
  // Rows for 30 years: a header of 30 years reads, one of 31 stops the run
  // before any file is opened, naming the header with the years of the
  // list (a southern site's are shifted one year later in memory only).
  const Series s = make_series(1700, 30);
  const std::string fits = add_header("LS", "FITTING SITE", 1700, 1729);
  write("LS.crns", fits + "\n" + decade_lines("LS0001", 1700, s.fields, s.depths));
  preset(30, 3);
  ASSERT_TRUE(read({0}));
  EXPECT_EQ(spans[1], (YearSpan{1700, 1729}));

  add_header("LS", "LONG SITE", 1700, 1730);
  add_header("SS", "LONG SOUTHERN SITE", 1700, 1730, -33, 30);
  const char* tail =
      "> The program will not work. Remove the series from the header list or rebuild the\n"
      "> program with a larger MXY option (the years of tree-ring data to use) to use it.\n";
  struct Case {
    int header;
    std::string second_line;
  };
  const Case cases[] = {
      {1, "> It is header   2 of the tree-ring header list, LS LONG SITE, with years  1700 to  1730\n"},
      {2, "> It is header   3 of the tree-ring header list, SS LONG SOUTHERN SITE, with years  1700 to  1730\n"},
  };
  for (const Case& c : cases) {
    channels->open_new(7, "listing.txt");
    Stop stop = stop_of({0, c.header});
    EXPECT_EQ(stop.kind, Stop::Kind::limit);
    EXPECT_EQ(stop.console, "\n> You are trying to process a tree-ring series longer than allowed:      31  vs     30\n" +
                                c.second_line + tail);
    // Refused before the first chronology, which fits, was read.
    EXPECT_EQ(listing(), "");
  }
}

TEST_F(ChronologyReaderTest, CommonSpanLongerThanTheRowsIsALimitStop) {
  // Each series fits 30 rows, the two side by side need 40.
  const Series a = make_series(1700, 20);
  const Series b = make_series(1720, 20);
  const std::string ha = add_header("LS", "EARLY SITE", 1700, 1719);
  const std::string hb = add_header("LS", "LATE SITE", 1720, 1739);
  write("LS.crns", ha + "\n" + decade_lines("LS0001", 1700, a.fields, a.depths) + hb + "\n" +
                       decade_lines("LS0002", 1720, b.fields, b.depths));
  preset(30, 2);
  Stop stop = stop_of({0, 1});
  EXPECT_EQ(stop.kind, Stop::Kind::limit);
  EXPECT_EQ(stop.console,
            "\n> You are trying to process more years of tree-ring data than allowed:      40  vs     30\n"
            "> The program will not work. Reduce the years of the tree-ring series to read in or\n"
            "> get Qo to enlarge the maximum number to process. Say PLEASE and buy Qo a beer.\n");
}

// ---------------------------------------------------------------- indices

// Reads one series with `indices` from the file on channel 11.
class IndicesTest : public ChronologyReaderTest {
 protected:
  void open(const std::string& text) {
    write("series.txt", text);
    ASSERT_TRUE(channels->open_existing(11, "series.txt"));
  }
  void read_series(std::size_t capacity = 40) {
    values.assign(capacity, -1.0f);
    depths.assign(capacity, -1);
    indices(values, depths, n, first, "ALAMO PEAK", 3, id, *channels, 11);
  }
  int n = -1, first = -1;
  std::string id;
};

// One index line: id and year, then (field, depth) pairs, 9990 and 0 for the rest.
std::string index_line(const std::string& id, int year, const std::vector<std::pair<int, int>>& slots) {
  char text[16];
  std::snprintf(text, sizeof text, "%-6s%4d", id.c_str(), year);
  std::string line = text;
  for (std::size_t j = 0; j < 10; ++j) {
    const auto [field, depth] = j < slots.size() ? slots[j] : std::pair<int, int>{9990, 0};
    std::snprintf(text, sizeof text, "%4d%3d", field, depth);
    line += text;
  }
  return line + "\n";
}

TEST_F(IndicesTest, ReadsOneSeriesToItsEndValue) {
  const std::pair<int, int> pad{9990, 0};
  struct Case {
    const char* what;
    std::string text;
    int first;
    std::vector<float> values;
    std::vector<int> depths;
  };
  const Case cases[] = {
      {"from 1653: slot 4 of the first line, the next line labelled 1660",
       index_line("AB0001", 1653, {pad, pad, pad, {1056, 123}, {500, 124}, {999, 125}, {0, 126},
                                   {1, 127}, {-999, 128}, {2000, 129}}) +
           index_line("AB0001", 1660, {{750, 9}, {250, 9}}),
       1653,
       {1.056f, 0.5f, 0.999f, 0.0f, 0.001f, -0.999f, 2.0f, 0.75f, 0.25f},
       {123, 124, 125, 126, 127, 128, 129, 9, 9}},
      {"a last value in slot 10: the line of end values after it",
       index_line("AB0001", 1650, {{100, 1}, {200, 1}, {300, 1}, {400, 1}, {500, 1}, {600, 1},
                                   {700, 1}, {800, 1}, {900, 1}, {1000, 1}}) +
           index_line("AB0001", 1660, {}),
       1650,
       {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f},
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
      {"9.989 is a value, 9.999 ends as 9.990 does",
       index_line("AB0001", 1650, {{100, 1}, {9989, 2}, {9999, 3}, {400, 4}}), 1650,
       {0.1f, 9.989f}, {1, 2}},
      {"a negative first year: -13 is slot 8 of the decade from -20, then -10",
       index_line("AB0001", -13, {pad, pad, pad, pad, pad, pad, pad, {300, 2}, {400, 2}, {500, 2}}) +
           index_line("AB0001", -10, {{600, 3}}),
       -13,
       {0.3f, 0.4f, 0.5f, 0.6f},
       {2, 2, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(open(c.text + index_line("AB0002", 1700, {{100, 1}})));
    read_series();
    EXPECT_EQ(id, "AB0001");
    EXPECT_EQ(first, c.first);
    ASSERT_EQ(n, static_cast<int>(c.values.size()));
    for (int k = 0; k < n; ++k) {
      EXPECT_FLOAT_EQ(values[static_cast<std::size_t>(k)], c.values[static_cast<std::size_t>(k)]) << k;
      EXPECT_EQ(depths[static_cast<std::size_t>(k)], c.depths[static_cast<std::size_t>(k)]) << k;
    }
    // The channel stands after the line of the end value.
    EXPECT_EQ(channels->read_line(11).value_or("").substr(0, 10), "AB00021700");
    channels->close(11);
  }
  // The end of the file before any line: no series, no message.
  ASSERT_NO_FATAL_FAILURE(open(""));
  read_series();
  EXPECT_EQ(n, 0);
}

TEST_F(IndicesTest, FaultsStopWithTheirMessage) {
  const std::string first = index_line("AB0001", 1650, {{100, 1}, {200, 1}, {300, 1}, {400, 1},
                                                        {500, 1}, {600, 1}, {700, 1}, {800, 1},
                                                        {900, 1}, {1000, 1}});
  // The message of a faulty line: the series and the line, the first 25
  // columns of the line before it and the offending line as the file holds it.
  auto at_line = [&](const std::string& head, int line_number, const std::string& offending) {
    char where[80];
    std::snprintf(where, sizeof where, "          SERIES #    3   LINE # %6d   ALAMO PEAK\n", line_number);
    return "\n          " + head + "\n" + where + "\n    " + first.substr(0, 25) + "\n ==>" + offending;
  };
  const std::string header_copy =
      "AB  AB0001  PSME  1650 1669  35 30 -110 15   ALAMO PEAK DOUGLAS-FIR\n";
  const std::string wrong_id = index_line("AB0009", 1660, {{100, 1}});
  const std::string skipped = index_line("AB0001", 1670, {{100, 1}});
  const std::string relabelled = index_line("AB0001", 1655, {{100, 1}});
  struct Case {
    const char* what;
    std::string text;
    std::size_t capacity;
    std::string console;
  };
  const Case cases[] = {
      {"the file ends after a line, before the end value", first, 40,
       "\n          *** END-OF-FILE READING TREE RINGS ***\n\n"},
      {"a line that does not read (a header copy)", first + header_copy, 40,
       at_line("*** ERROR READING TREE-RING DATA ***", 2, header_copy)},
      {"the id changes", first + wrong_id, 40,
       at_line("*** TREE-RING SERIES I.D. CHANGES ***", 2, wrong_id)},
      {"a decade left out", first + skipped, 40,
       at_line("*** TREE-RING DECADE SEQUENCE ERROR ***", 2, skipped)},
      {"a later line labelled inside its decade", first + relabelled, 40,
       at_line("*** TREE-RING DECADE SEQUENCE ERROR ***", 2, relabelled)},
      {"more values than the vectors hold", first + index_line("AB0001", 1660, {{100, 1}}), 10,
       at_line("*** TREE-RING SERIES LONGER THAN THE    10 YEARS THAT CAN BE HELD ***", 2,
               index_line("AB0001", 1660, {{100, 1}}))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(open(c.text));
    try {
      read_series(c.capacity);
      ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.kind, Stop::Kind::fatal);
      EXPECT_EQ(stop.pause, std::optional<std::string>(""));
      EXPECT_EQ(stop.console, c.console);
    }
    channels->close(11);
  }
}

}  // namespace
}  // namespace quorvane
