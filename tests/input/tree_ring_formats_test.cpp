#include "input/tree_ring_formats.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/stop.hpp"
#include "tests/channel_folder.hpp"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

// A fresh working folder with a channel set on it.
class TreeRingFormats : public testing::ChannelFolderTest {
 protected:
  TreeRingFormats() : ChannelFolderTest("quorvane_trrw_") {}
  void put(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary) << text;
  }
  std::string get(const std::string& name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Writes a series with `mode` into `name` and returns the file's text.
  std::string write(const std::string& name, std::string id, int first, std::vector<float> values,
                    std::vector<int> depths, const char* mode, const char* tag = "abc") {
    channels_->open_new(20, name);
    int n = static_cast<int>(values.size());
    int counter = 7;
    std::string title(90, 'x');
    trrw(id, first, n, values, depths, counter, *channels_, 20, 0, nullptr, mode, title, tag);
    EXPECT_EQ(counter, 7);
    EXPECT_EQ(title, std::string(90, ' '));
    channels_->close(20);
    return get(name);
  }

  struct Read {
    std::string id = "        ";
    int first = 0;
    int n = 0;
    std::vector<float> values = std::vector<float>(100, -1.0f);
    std::vector<int> depths = std::vector<int>(100, -5);
    int counter = 0;
    std::string title = std::string(80, '?');
    SeriesReadNote note;
  };
  Read read(const std::string& name, const char* mode = "ir", std::string id = "        ",
            Console* console = nullptr, int size = 100, int skip = 0) {
    Read r;
    r.id = id;
    r.values.assign(static_cast<std::size_t>(size), -1.0f);
    r.depths.assign(static_cast<std::size_t>(size), -5);
    channels_->open_existing(21, name);
    for (int k = 0; k < skip; ++k) channels_->read_line(21);
    trrw(r.id, r.first, r.n, r.values, r.depths, r.counter, *channels_, 21, 0, console, mode, r.title,
         "", &r.note);
    return r;
  }

};

std::string ends(int count) {
  std::string out;
  for (int k = 0; k < count; ++k) out += "9990  0";
  return out;
}

// An index line as the reader expects it: id, year and ten pairs.
std::string pad80(std::string line) {
  line.resize(80, ' ');
  return line;
}

TEST_F(TreeRingFormats, IndexWriteLines) {
  // Values times 1000 rounded, halves away from zero (0.0625 x 1000 = 62.5
  // exactly); the first line starts at the slot of its year.
  std::string text = write("a.txt", "ABC123  ", 1653,
                           {1.0f, 0.5f, 0.0625f, -0.0625f, 0.0f, 2.0f, 1.1f, 0.9f, 1.05f, 0.95f},
                           {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, "iw");
  EXPECT_EQ(text,
            "ABC1231653" + ends(3) + "1000  1 500  2  63  3 -63  4   0  52000  61100  7  abc\n" +
                "ABC1231660 900  81050  9 950 10" + ends(7) + "  abc\n");
}

TEST_F(TreeRingFormats, IndexWriteYearLayouts) {
  struct Case {
    const char* what;
    int first;
    int n;
    std::string expected;
  };
  // Depth 0 on the first year gives every value the depth 1.
  const std::string v1 = "1000  1";
  auto values = [&](int k) {
    std::string s;
    for (int i = 0; i < k; ++i) s += v1;
    return s;
  };
  const Case cases[] = {
      {"negative first year: -3 sits in slot 8, the next line is 0", -3, 6,
       "ABC123  -3" + ends(7) + values(3) + "  abc\n" + "ABC123   0" + values(3) + ends(7) + "  abc\n"},
      {"-10 starts in slot 1", -10, 2, "ABC123 -10" + values(2) + ends(8) + "  abc\n"},
      {"around -1000: five-, six- and four-column years", -1003, 15,
       "ABC12-1003" + ends(7) + values(3) + "  abc\n" + "ABC1 -1000" + values(10) + "  abc\n" +
           "ABC123-990" + values(2) + ends(8) + "  abc\n"},
      {"around -10000", -10001, 12,
       "ABC1-10001" + ends(9) + values(1) + "  abc\n" + "ABC1-10000" + values(10) + "  abc\n" +
           "ABC12-9990" + values(1) + ends(9) + "  abc\n"},
      {"last value in slot 10: one more line of end values", 1701, 9,
       "ABC1231701" + ends(1) + values(9) + "  abc\n" + "ABC1231710" + ends(10) + "  abc\n"},
      {"shorter id is padded", 2000, 1, "ABC1232000" + values(1) + ends(9) + "  abc\n"},
  };
  for (const Case& c : cases) {
    std::vector<float> v(static_cast<std::size_t>(c.n), 1.0f);
    std::vector<int> d(static_cast<std::size_t>(c.n), 3);
    d[0] = 0;
    std::string id = std::string(c.what).rfind("shorter", 0) == 0 ? "ABC123" : "ABC123xy";
    EXPECT_EQ(write("b.txt", id, c.first, v, d, "iw"), c.expected) << c.what;
  }
}

TEST_F(TreeRingFormats, RangeLineModeAndNothingForEmptySeries) {
  std::vector<float> v(9, 1.0f);
  std::vector<int> d(9, 2);
  std::string line = "ABC1231701" + ends(1);
  for (int i = 0; i < 9; ++i) line += "1000  2";
  // "cr" leaves out the line of end values after a series ending in slot 10.
  EXPECT_EQ(write("c.txt", "ABC123", 1701, v, d, "cr"), "ABC12317011709\n" + line + "  abc\n");
  EXPECT_EQ(write("c.txt", "ABC123", -1001, {1.0f}, {2}, "cr").substr(0, 16), "ABC123-1001-1001");
  EXPECT_EQ(write("c.txt", "ABC123", 1701, {}, {}, "iw"), "");
  EXPECT_EQ(write("c.txt", "ABC123", 1701, {}, {}, "cr"), "");
  EXPECT_EQ(write("c.txt", "ABC123", 1701, {}, {}, "mw"), "");
}

TEST_F(TreeRingFormats, WrittenSeriesReadsBack) {
  struct Case {
    const char* what;
    const char* mode;
    int first;
    int n;
  };
  const Case cases[] = {
      {"ending in slot 10, iw", "iw", 1701, 9},   {"ending in slot 5, cr", "cr", 1701, 4},
      {"negative years", "iw", -23, 31},          {"across -1000", "iw", -1012, 40},
      {"across -10000", "iw", -10011, 25},        {"a single year", "iw", 1990, 1},
  };
  for (const Case& c : cases) {
    std::vector<float> v;
    std::vector<int> d;
    for (int k = 0; k < c.n; ++k) {
      v.push_back(0.5f + 0.013f * static_cast<float>(k));
      d.push_back(k % 40 + 1);
    }
    write("r.txt", "SITE01  ", c.first, v, d, c.mode);
    // The range line of "cr" is read by whoever reads the series.
    Read r = read("r.txt", "ir", "        ", nullptr, 100, std::string(c.mode) == "cr" ? 1 : 0);
    EXPECT_EQ(r.n, c.n) << c.what;
    EXPECT_EQ(r.first, c.first) << c.what;
    EXPECT_EQ(r.counter, 1) << c.what;
    for (int k = 0; k < c.n && k < r.n; ++k) {
      EXPECT_NEAR(r.values[static_cast<std::size_t>(k)], v[static_cast<std::size_t>(k)], 0.0005f) << c.what << k;
      EXPECT_EQ(r.depths[static_cast<std::size_t>(k)], d[static_cast<std::size_t>(k)]) << c.what << k;
    }
  }
}

TEST_F(TreeRingFormats, ValuesBeyondTheFieldAreHeldAtItsNearestValue) {
  // A four-column field carries -999..9989: 9990 and up end a series, and a
  // wider number would fill the field with asterisks and the line would no
  // longer read. Each value is written as the nearest field the line can
  // carry, so the whole series comes back.
  struct Case {
    const char* what;
    float value;
    const char* field;
  };
  const Case cases[] = {
      {"rounds to the end value 9990", 9.9899f, "9989"},
      {"rounds into 9990..9999", 9.9994f, "9989"},
      {"rounds to 10000", 9.9995f, "9989"},
      {"well above the field", 12.5f, "9989"},
      {"far above the field", 1.0e6f, "9989"},
      {"the largest value that fits", 9.989f, "9989"},
      {"the smallest value that fits", -0.999f, "-999"},
      {"rounds to -1000", -0.9995f, "-999"},
      {"well below the field", -5.0f, "-999"},
      {"far below the field", -1.0e6f, "-999"},
  };
  std::vector<float> values{1.0f};
  for (const Case& c : cases) values.push_back(c.value);
  values.push_back(1.0f);
  const std::vector<int> depths(values.size(), 5);
  const std::string text = write("m.txt", "SITE01", 1700, values, depths, "iw");
  // Two lines of 85 characters; the value of year 1700 + k is in slot
  // k % 10 of line k / 10.
  ASSERT_EQ(text.size(), 2u * 86u);
  auto field = [&](std::size_t k) { return text.substr(k / 10 * 86 + 10 + 7 * (k % 10), 4); };
  EXPECT_EQ(field(0), "1000");
  for (std::size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(field(k + 1), cases[k].field) << cases[k].what;
  EXPECT_EQ(field(11), "1000");
  EXPECT_EQ(text.find('*'), std::string::npos);

  Read r = read("m.txt");
  ASSERT_EQ(r.n, static_cast<int>(values.size()));
  EXPECT_EQ(r.first, 1700);
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    EXPECT_FLOAT_EQ(r.values[k + 1], std::stof(cases[k].field) * 0.001f) << cases[k].what;
    EXPECT_EQ(r.depths[k + 1], 5) << cases[k].what;
  }
  EXPECT_FLOAT_EQ(r.values[11], 1.0f);
}

TEST_F(TreeRingFormats, IndexReadTextLinesBlankLinesAndShortLines) {
  std::string header = "AB01  SITE NAME TEXT                      PSME 1650 1662  3510 -10840";
  put("s.txt", header + "\n" + "second text line\n" + "\n" + "third text line here\n" +
                   "ABC123    \n" +  // blank year columns: skipped, counted nowhere
                   "ABC1231653" + ends(3) + "1000  1 500  2  63  3 -63  4   0  52000  61100  7\n" +
                   "ABC1231660 900  8\n" +  // short line: its blank fields are values of 0
                   "ABC1231670" + ends(10) + "\n" + "FOLLOWING LINE\n");
  Read r = read("s.txt");
  ASSERT_EQ(r.n, 17);
  EXPECT_EQ(r.id, "ABC123  ");
  EXPECT_EQ(r.first, 1653);
  EXPECT_EQ(r.title, pad80(header));
  EXPECT_FLOAT_EQ(r.values[0], 1.0f);
  EXPECT_FLOAT_EQ(r.values[2], 0.063f);
  EXPECT_FLOAT_EQ(r.values[3], -0.063f);
  EXPECT_FLOAT_EQ(r.values[7], 0.9f);
  EXPECT_EQ(r.depths[7], 8);
  EXPECT_EQ(r.values[8], 0.0f);
  EXPECT_EQ(r.depths[8], 0);
  EXPECT_EQ(r.values[16], 0.0f);
  EXPECT_EQ(r.values[17], -1.0f);
  EXPECT_EQ(r.note.stray_line, 0);
  // The channel stands after the line that held the end value.
  EXPECT_EQ(channels_->read_line(21).value(), "FOLLOWING LINE");
}

TEST_F(TreeRingFormats, FourthTextLineStops) {
  put("t.txt", "text line one\ntext line two\ntext line three\ntext line four\nABC1231650" + ends(10) + "\n");
  try {
    read("t.txt");
    FAIL() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.console, "sbr trrw:  over 3 text lines\n");
    EXPECT_FALSE(stop.pause.has_value());
  }
}

TEST_F(TreeRingFormats, ReadFaults) {
  // Letters in a value field: the line is a text line, its decade is
  // missing, and the note names it so that the caller can report it.
  std::string bad = "ABC1231660 900  8 9x0  1";
  put("l.txt", "header\nABC1231655" + ends(5) + "1000  11000  11000  11000  11000  1\n" + bad + "\n" +
                   "ABC1231670" + ends(10) + "\n");
  Read r = read("l.txt");
  EXPECT_EQ(r.n, 5);
  EXPECT_EQ(r.note.stray_line, 3);
  EXPECT_EQ(r.note.stray_text, bad);

  // A file that ends inside a series.
  put("e.txt", "header\nABC1231655" + ends(5) + "1000  11000  11000  11000  11000  1\n");
  r = read("e.txt");
  EXPECT_EQ(r.n, -999);
  EXPECT_EQ(r.counter, -999);
  EXPECT_FLOAT_EQ(r.values[4], 1.0f);
  EXPECT_EQ(r.note.lines_read, 2);

  // A gap of one decade line: years are not checked on the lines, so the
  // count comes out ten short and the caller's year check catches it.
  put("g.txt", "ABC1231650" + std::string(70, ' ').replace(0, 7, "1000  1") + "\n" + "ABC1231670" +
                   "1000  1" + ends(9) + "\n");
  r = read("g.txt");
  EXPECT_EQ(r.first, 1650);
  EXPECT_EQ(r.n, 11);
}

TEST_F(TreeRingFormats, SeriesLongerThanTheVectorIsCountedForANoteElseStops) {
  // Ten values from 1650 in each layout, then a line after the series; the
  // caller holds four. With a note the rest are counted, so the caller
  // learns the series' true years; without one the read stops rather than
  // overrun the vector.
  std::string block = pad80("BLOCK1  the title");
  block[79] = '#';
  std::string ten_index, ten_measures;
  for (int k = 0; k < 10; ++k) {
    ten_index += "1000  1";
    ten_measures += "   100";
  }
  struct Case {
    const char* shows;
    const char* mode;
    std::string text;
    int stored;
    std::string next_line;
  };
  const Case cases[] = {
      {"index decade lines, read to their end", "ir",
       "ABC1231650" + ten_index + "\nABC1231660" + ends(10) + "\nAFTER\n", 4, "AFTER"},
      {"measurement lines, read to their end", "mr",
       "ABC123451650" + ten_measures + "\nABC123451660   999\nAFTER\n", 4, "AFTER"},
      {"a format block, its values left unread", "ir",
       block + "\n        10      1650  (5f6.3)\n 1.000 0.500 0.250 2.000 1.500\n"
               " 1.000 0.500 0.250 2.000 1.500\nAFTER\n",
       0, " 1.000 0.500 0.250 2.000 1.500"},
  };
  for (const Case& c : cases) {
    put("x.txt", c.text);
    Read r = read("x.txt", c.mode, "        ", nullptr, 4);
    EXPECT_EQ(r.first, 1650) << c.shows;
    EXPECT_EQ(r.n, c.stored) << c.shows;
    EXPECT_EQ(r.n + r.note.values_beyond, 10) << c.shows;
    EXPECT_FALSE(r.note.short_block) << c.shows;
    EXPECT_EQ(channels_->read_line(21).value_or("(end)"), c.next_line) << c.shows;

    r = Read();
    r.values.assign(4, 0.0f);
    r.depths.assign(4, 0);
    channels_->open_existing(21, "x.txt");
    EXPECT_THROW(trrw(r.id, r.first, r.n, r.values, r.depths, r.counter, *channels_, 21, 0, nullptr,
                      c.mode, r.title, ""),
                 Stop)
        << c.shows;
  }
}

TEST_F(TreeRingFormats, NegativeYearsReadWithWidenedYearFields) {
  // "-" in column 6: five-column year; "-" in column 5: six-column year.
  put("n.txt", "ABC12-1003" + ends(7) + "1000  21000  21000  2\n" + "ABC1 -1000" + ends(10) + "\n");
  Read r = read("n.txt");
  EXPECT_EQ(r.first, -1003);
  EXPECT_EQ(r.n, 3);
  EXPECT_EQ(r.id, "ABC12   ");
  put("n.txt", "ABC1-10005" + ends(5) + "1000  2" + ends(4) + "\n");
  r = read("n.txt");
  EXPECT_EQ(r.first, -10005);
  EXPECT_EQ(r.n, 1);
  EXPECT_EQ(r.id, "ABC1    ");
}

TEST_F(TreeRingFormats, CounterAndUnstoredDepths) {
  put("d.txt", "ABC1231650" + std::string("1000  7") + ends(9) + "\n" + "ABC1231650" + "1000  7" + ends(9) + "\n");
  Read r;
  channels_->open_existing(21, "d.txt");
  r.id = "******";
  r.counter = -999;
  trrw(r.id, r.first, r.n, r.values, r.depths, r.counter, *channels_, 21, 0, nullptr, "ir", r.title, "");
  EXPECT_EQ(r.counter, 1);
  EXPECT_EQ(r.n, 1);
  EXPECT_EQ(r.depths[0], -5);  // left as it was
  trrw(r.id, r.first, r.n, r.values, r.depths, r.counter, *channels_, 21, 0, nullptr, "ir", r.title, "");
  EXPECT_EQ(r.counter, 2);
  EXPECT_EQ(r.depths[0], 7);  // the id read last is no longer "******"
}

TEST_F(TreeRingFormats, FormatBlockSeries) {
  std::string first = pad80("title line one");
  first[79] = '#';
  put("f.txt", first + "\n" + "second title\n" + "n  not a title\n" + "  (bad)\n" +
                   "         5      1801  (5f6.3)\n" + " 1.000 0.500 0.250 2.000 1.500\n" + "AFTER\n");
  Read r = read("f.txt");
  EXPECT_EQ(r.n, 5);
  EXPECT_EQ(r.first, 1801);
  EXPECT_FLOAT_EQ(r.values[3], 2.0f);
  EXPECT_EQ(r.depths[0], -5);  // no depths in a format block
  // "n  " lines keep the title; the count line itself is the last title.
  EXPECT_EQ(r.title, pad80("         5      1801  (5f6.3)"));
  EXPECT_EQ(r.id, "        ");
  EXPECT_EQ(channels_->read_line(21).value(), "AFTER");

  // "#" in column 80 after values have been read means nothing.
  put("h.txt", "ABC1231655" + ends(5) + "1000  11000  11000  11000  11000  1\n" + first + "\n" +
                   "ABC1231660" + ends(10) + "\n");
  r = read("h.txt");
  EXPECT_EQ(r.n, 5);
  EXPECT_EQ(r.note.stray_line, 2);
}

TEST_F(TreeRingFormats, FormatBlockReadFailuresReturnWhatWasRead) {
  std::istringstream in;
  std::ostringstream out;
  Console console(in, out);
  std::string first = pad80("BLOCK1  the title");
  first[79] = '#';
  // The seventh value holds letters: six values are returned, not seven.
  put("f.txt", first + "\n" + "n        9      1801  (5f6.3)\n" + " 1.000 0.500 0.250 2.000 1.500\n" +
                   " 1.100 0.bad\n");
  Read r = read("f.txt", "ir", "        ", &console);
  EXPECT_EQ(r.n, 6);
  EXPECT_FLOAT_EQ(r.values[5], 1.1f);
  EXPECT_EQ(r.values[6], -1.0f);
  EXPECT_TRUE(r.note.short_block);
  EXPECT_EQ(r.note.block_count, 9);
  EXPECT_EQ(r.id, "BLOCK1  ");
  EXPECT_EQ(out.str(), ">> sbr datar:  error reading data\n");

  // The file ends inside the values.
  out.str("");
  put("f.txt", first + "\n" + "n        9      1801  (5f6.3)\n" + " 1.000 0.500 0.250 2.000 1.500\n");
  r = read("f.txt", "ir", "        ", &console);
  EXPECT_EQ(r.n, 5);
  EXPECT_EQ(out.str(), ">> sbr datar:  unexpected end reading data\n");

  // No count line before the end of the file.
  put("f.txt", first + "\nmore title\n");
  r = read("f.txt", "ir", "        ", &console);
  EXPECT_EQ(r.n, -999);
}

TEST_F(TreeRingFormats, FormatBlockEchoesItsTitle) {
  std::string first = pad80("BLOCK1  the title");
  first[79] = '#';
  put("f.txt", first + "\n" + "n        1      1801  (5f6.3)\n" + " 1.000\n");
  channels_->open_new(22, "echo.txt");
  channels_->open_existing(21, "f.txt");
  Read r;
  trrw(r.id, r.first, r.n, r.values, r.depths, r.counter, *channels_, 21, 22, nullptr, "ir", r.title, "");
  channels_->close(22);
  EXPECT_EQ(get("echo.txt"), "\n         title of data:  " + first + std::string(20, ' ') + "\n\n");
}

TEST_F(TreeRingFormats, MeasurementSeries) {
  // Fields of 0.01 mm ending in 999; -9999 ends a series in 0.001 mm.
  put("m.txt", "TREE01A 1655   100   250  1234   300   400\nTREE01A 1660    50   999\n");
  Read r = read("m.txt", "mr");
  ASSERT_EQ(r.n, 6);
  EXPECT_EQ(r.id, "TREE01A ");
  EXPECT_EQ(r.first, 1655);
  EXPECT_FLOAT_EQ(r.values[2], 12.34f);
  EXPECT_FLOAT_EQ(r.values[5], 0.5f);
  EXPECT_EQ(r.depths[0], -5);
  put("m.txt", "TREE01A 1655   100   250  1234 -9999\n");
  r = read("m.txt", "mr");
  ASSERT_EQ(r.n, 3);
  EXPECT_FLOAT_EQ(r.values[2], 1.234f);

  // Writing: fields of value x 1000; a full line carries the tag at 75.
  std::vector<float> v(14, 0.25f);
  v[1] = 0.999f;  // 999 would end the series: written as 1000
  std::string text = write("w.txt", "TREE01A", 1656, v, {}, "mw", "tg1");
  std::string line1 = "TREE01A 1656   250  1000   250   250";
  std::string line2 = "TREE01A 1660";
  for (int k = 0; k < 10; ++k) line2 += "   250";
  line2 += "  tg1";
  EXPECT_EQ(text, line1 + "\n" + line2 + "\n" + "TREE01A 1670 -9999\n");
  r = read("w.txt", "mr");
  ASSERT_EQ(r.n, 14);
  EXPECT_FLOAT_EQ(r.values[0], 0.25f);
  EXPECT_FLOAT_EQ(r.values[1], 1.0f);
}

TEST_F(TreeRingFormats, FormatBlockWriter) {
  // Largest magnitude 3.0 (-0.25 counts as 2.5): 3.0 x 10^5 stays below
  // 999999.5, giving 150000, -25000, 300000; all divide by 1000 but not by
  // 10^4, so the width is 3 and the integers 150, -25, 300; the exponent is
  // log10(3.0 / 300) = -2; 80 / 3 = 26 values a line.
  channels_->open_new(23, "b.txt");
  std::vector<int> work(3);
  datw("Test series   ", std::vector<float>{1.5f, -0.25f, 3.0f}, work, 3, 1700, *channels_, 23, "XY");
  datw("nothing", std::vector<float>{}, work, 0, 1700, *channels_, 23, "XY");
  channels_->close(23);
  std::string count_line = "       3=n    1700=i Test series";
  count_line.resize(68, ' ');
  count_line += " -2(26f3.0)~ XY";
  EXPECT_EQ(get("b.txt"), count_line + "\n150-25300\n");
}

TEST(TreeRingFormatsPositions, Csr) {
  struct Case {
    const char* text;
    int mode;
    int length;
    int expected;
  };
  const Case cases[] = {
      {"ABC DEF  ", 1, 9, 3}, {"ABC DEF  ", 2, 9, 7}, {"AB.C DEF", 3, 8, 2}, {"ABC.DEF", 3, 8, 3},
      {"         ", 2, 9, 0}, {"ABCDEF", 1, 6, 6},   {"ABCDEF", 2, 4, 4},
  };
  for (const Case& c : cases) {
    int position = -1;
    EXPECT_EQ(csr(c.text, position, c.mode, c.length), c.expected) << c.text << c.mode;
    EXPECT_EQ(position, c.expected);
  }
}

}  // namespace
}  // namespace quorvane
