/*
 * Writes one grid point's reconstruction tables in two modes, and refills a back-transformed table
 * from a parametric or bootstrap one. Each of the four writers passes its own TableDesign to
 * write_table. Each design is a function-local static, built on the first call. write_table sends
 * mode 1 to write_column_table and mode 2 to write_series_blocks. The table is one column-major
 * float array read through at. Column mode rounds CRNS and CORES in the caller's array while
 * writing. fill_back_transformed rewrites the leading columns in place, giving the layout that
 * sis31 and sis5 write.
 */
#include "results/recon_tables.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "format/format.hpp"
#include "input/tree_ring_formats.hpp"
#include "numerics/text.hpp"

namespace quorvane {

namespace {

// Column-major index: column 2, row 5 of a table of 100 rows is cell 2 * 100 + 5 = 205. Nothing
// checks the result; callers compare it with the span size.
std::size_t at(int column, int row, int table_rows) {
  return static_cast<std::size_t>(column) * static_cast<std::size_t>(table_rows) +
         static_cast<std::size_t>(row);
}

// What tells one table of the family from another: its heading, its three
// row formats (three, two and one decimals) and its rounding of CRNS and
// CORES; all compiled once.
struct TableDesign {
  Format heading;
  std::array<Format, 3> rows;
  bool round_all;  // every value of columns 3 and 4, or only those above 0
  // Characters in one written row; used only to reserve room in the output text.
  int row_width;
};

// ---------------------------------------------------------------- column mode

void write_column_table(TableArgs& args, const TableDesign& design, Channels& channels,
                        Console& console) {
  static const Format too_many("(/1x,'*** too many series to store in column mode ***')");
  const int n = std::max(args.n_columns, 0);
  // 9n + 5 > 9006 first holds at n = 1001. 1000 columns take 9005 characters and pass; 1001 take
  // 9014 and stop with the console message before anything reaches the channel.
  if (9 * n + 5 > 9006) {
    console.write(too_many.write({}));
    return;
  }
  std::string out = design.heading.write({});

  const std::size_t rows = static_cast<std::size_t>(std::max(args.n_years, 0));
  // The scan covers only column 0 (RECON), the first n_years cells. A column of NaNs fails every
  // comparison, so it keeps the -999999 start and gets three decimals.
  float largest = -999999.0f;
  for (std::size_t i = 0; i < rows && i < args.values.size(); ++i) {
    float size = std::fabs(args.values[i]);
    if (size > largest) largest = size;
  }
  // The heading is written even with no rows; on zero rows the scan above reads nothing.
  if (args.n_years < 1) {
    channels.write(args.channel, out);
    return;
  }
  // Example: a largest |RECON| of 2500.4 fails < 1000 but passes < 10000, so rows[1] with two
  // decimals is used; 12000 takes rows[2].
  const Format& format =
      largest < 1000.0f ? design.rows[0] : (largest < 10000.0f ? design.rows[1] : design.rows[2]);

  std::vector<float> row(static_cast<std::size_t>(n));
  out.reserve(out.size() + rows * static_cast<std::size_t>(design.row_width + 1));
  for (std::size_t j = 0; j < rows; ++j) {
    const int jj = static_cast<int>(j);
    for (int column : {2, 3}) {
      std::size_t cell = at(column, jj, args.table_rows);
      if (cell >= args.values.size()) continue;
      float& v = args.values[cell];
      // The rounding writes back into args.values before the row copy below, so the file and the
      // caller's table both hold the whole number. With round_all, -2.7 becomes trunc(-2.2) = -2
      // and 3.5 becomes 4. Without it, values of 0 or below, such as the missing mark, are left as
      // they are.
      if (design.round_all || v > 0.0f) v = std::trunc(v + 0.5f);
    }
    for (int k = 0; k < n; ++k) {
      std::size_t cell = at(k, jj, args.table_rows);
      // A cell past the end of values is not read; it prints as the missing mark.
      row[static_cast<std::size_t>(k)] = cell < args.values.size() ? args.values[cell] : table_missing;
    }
    format.write_to(out, std::array<Arg, 2>{Arg(args.first_year + jj),
                                            Arg(std::span<const float>(row))});
  }
  channels.write(args.channel, out);
}

}  // namespace

// ---------------------------------------------------------------- per-series mode

void write_series_blocks(TableArgs& args, Channels& channels, std::size_t label_width) {
  static const Format label_year("(22x,i4)");
  static const Format year_field("(i4)");
  static const Format whole_line("(a)");
  if (args.n_columns < 1) return;
  int counter = 0;  // the call counter of trrw; a write leaves it alone
  std::string work(90, ' ');
  std::string id(8, ' ');
  std::array<double, 1> year{};
  // Column k pairs with series_list[k]. A series number outside span_rows, labels or series_span
  // is skipped with nothing written.
  for (int k = 0; k < args.n_columns && static_cast<std::size_t>(k) < args.series_list.size(); ++k) {
    int t = args.series_list[static_cast<std::size_t>(k)];
    if (t < 1 || t > args.span_rows || static_cast<std::size_t>(t) > args.labels.size() ||
        static_cast<std::size_t>(args.span_rows + t - 1) >= args.series_span.size())
      continue;
    // first and last come from the two halves of series_span: with span_rows 50, series 3 reads
    // entries 2 and 52.
    int first = args.series_span[static_cast<std::size_t>(t - 1)];
    int last = args.series_span[static_cast<std::size_t>(args.span_rows + t - 1)];
    int count = last - first + 1;

    std::string& label = args.labels[static_cast<std::size_t>(t - 1)];
    // Short labels are blank-padded in the caller's array, so columns 23-26 and 29-32 exist to be
    // read and rewritten.
    if (label.size() < label_width) label.resize(label_width, ' ');
    // A label whose first-year columns do not read as a number counts as
    // out of date.
    if (label_year.read(label, year) != 1 || static_cast<int>(year[0]) != first) {
      // Only the first four characters of each i4 field are copied: the first year into columns
      // 23-26, the last into 29-32. The caller's label changes.
      label.replace(22, 4, year_field.write({first}), 0, 4);
      label.replace(28, 4, year_field.write({last}), 0, 4);
    }
    // The label is written before the data checks below, so a series whose years fall outside the
    // table still leaves its label line.
    channels.write(args.channel, whole_line.write({std::string_view(label).substr(0, label_width)}));

    blank(std::span<char>(id.data(), id.size()), static_cast<int>(id.size()));
    // The id is label characters 7 to 12, placed at the front of a blanked 8-character text.
    id.replace(0, 6, label, 6, 6);
    // row is the series' offset in the table: with first_year 1800 and first 1850 it is 50. All
    // count years must then fit inside table_rows.
    int row = first - args.first_year;
    if (count < 1 || row < 0 || row + count > args.table_rows) continue;
    std::size_t start = at(k, row, args.table_rows);
    if (start + static_cast<std::size_t>(count) > args.values.size()) continue;
    std::span<float> series = args.values.subspan(start, static_cast<std::size_t>(count));
    std::span<int> depths;
    // Depths are passed only when the depth array covers the same cells; otherwise trrw gets an
    // empty span.
    if (start + static_cast<std::size_t>(count) <= args.depths.size())
      depths = args.depths.subspan(start, static_cast<std::size_t>(count));
    int first_year = first;
    trrw(id, first_year, count, series, depths, counter, channels, args.channel, 0, nullptr, "iw",
         work, args.line_tag);
  }
}

namespace {

void write_table(TableArgs& args, const TableDesign& design, Channels& channels, Console& console,
                 std::size_t label_width) {
  if (args.mode == 1) {
    write_column_table(args, design, channels, console);
  } else if (args.mode == 2) {
    write_series_blocks(args, channels, label_width);
  }
}

// ---------------------------------------------------------------- the four tables

const TableDesign& parametric() {
  // Built on the first call and reused. The three row formats differ only in the decimals of the
  // RECON-scale fields; the skill columns keep f8.3 and the last fields f10.4.
  static const TableDesign design{
      Format("(' YEAR      RECON      20LP    CRNS   CORES    CRSQ    CVRE    VRSQ    ',"
             "'VRE     VCE       RMSE       ACT        20LP     PREDINT   PRELO_05%   PREUP_95%   ',"
             "' PREDLOW   PRELP_05%   PRELP_95%   LEVERAGE   EXTRAP')"),
      {Format("(i5,2f11.3,f7.1,f8.1,5f8.3,4f11.3,2f12.3,f11.3,2f12.3,2f10.4)"),
       Format("(i5,2f11.2,f7.1,f8.1,5f8.3,4f11.2,2f12.2,f11.2,2f12.2,2f10.4)"),
       Format("(i5,2f11.1,f7.1,f8.1,5f8.3,4f11.1,2f12.1,f11.1,2f12.1,2f10.4)")},
      true,
      205};
  return design;
}

const TableDesign& bootstrap() {
  static const TableDesign design{
      Format("(' YEAR       RECON     REC20LP   CRNS   CORES    CRSQ    CVRE    VRSQ    ',"
             "'VRE     VCE       RMSE       MED_REC   MEBLO_05%   MEBUP_95%   PRELO_05%   PREUP_95%     ',"
             "'MED20LP  MEB20L_05%  MEB20L_95%   PRELP_05%   PRELP_95%      ACTUAL     ACT20LP',"
             "'  CRSQMD  CRSQ05  CRSQ95  CVREMD  CVRE05  CVRE95',"
             "'  VRSQMD  VRSQ05  VRSQ95  VRRQMD  VRRQ05  VRRQ95',"
             "'   VREMD   VRE05   VRE95   VCEMD   VCE05   VCE95',"
             "'    RMSE_MED    RMSELO05    RMSEUP95   HAT_ACT    EXTRAP',"
             "'   HAT_MED   HATLO05   HATUP95   EXT_MED   EXTLO05   EXTUP95')"),
      {Format("(i5,2F12.3,f7.1,f8.1,5f8.3,13f12.3,18f8.3,3f12.3,8f10.4)"),
       Format("(i5,2F12.2,f7.1,f8.1,5f8.3,13f12.2,18f8.3,3f12.2,8f10.4)"),
       Format("(i5,2F12.1,f7.1,f8.1,5f8.3,13f12.1,18f8.3,3f12.1,8f10.4)")},
      true,
      500};
  return design;
}

const TableDesign& parametric_back_transformed() {
  // round_all is false here: back-transformed tables round only positive CRNS and CORES values.
  static const TableDesign design{
      Format("(' YEAR      RECON      20LP    CRNS   CORES      ACTUAL     ACT20LP   ',"
             "'PRELO_05%   PREUP_95%   PRELP_05%   PRELP_95%')"),
      {Format("(i5,2f11.3,f7.1,f8.1,7f12.3)"), Format("(i5,2f11.2,f7.1,f8.1,7f12.2)"),
       Format("(i5,2f11.1,f7.1,f8.1,7f12.1)")},
      false,
      114};
  return design;
}

const TableDesign& bootstrap_back_transformed() {
  static const TableDesign design{
      Format("(' YEAR       RECON     REC20LP   CRNS   CORES     MED_REC   MEBLO_05%   MEBUP_95%   PRELO_05%   ',"
             "'PREUP_95%     MED20LP  MEB20L_05%  MEB20L_95%   PRELP_05%   PRELP_95%      ACTUAL     ACT20LP')"),
      {Format("(i5,2F12.3,f7.1,f8.1,12f12.3)"), Format("(i5,2F12.2,f7.1,f8.1,12f12.2)"),
       Format("(i5,2F12.1,f7.1,f8.1,12f12.1)")},
      false,
      188};
  return design;
}

}  // namespace

void sis3(TableArgs& args, Channels& channels, Console& console) {
  // All four writers use a label width of 80 in per-series mode.
  write_table(args, parametric(), channels, console, 80);
}

void sis4(TableArgs& args, Channels& channels, Console& console) {
  write_table(args, bootstrap(), channels, console, 80);
}

void sis31(TableArgs& args, Channels& channels, Console& console) {
  write_table(args, parametric_back_transformed(), channels, console, 80);
}

void sis5(TableArgs& args, Channels& channels, Console& console) {
  write_table(args, bootstrap_back_transformed(), channels, console, 80);
}

// ---------------------------------------------------------------- back-transformation

float back_transformed(float value, float best_power) {
  // The missing mark is returned as it is, before any arithmetic.
  if (value == table_missing) return table_missing;
  // The transformed scale holds powers of positive values only: a value
  // below zero there (a lower limit, say) has no value in the climate's
  // units. An even exponent would square it into a positive value, above
  // the values it lies below, so it is missing whatever the exponent.
  if (best_power != 1.0f && value < 0.0f) return table_missing;
  // Example: with best_power 0.5, a transformed value of 4 gives 4 to the power 2 = 16; with
  // best_power 2, a value of 9 gives 3.
  float raised = std::pow(value, 1.0f / best_power);
  // A NaN from pow, such as from a NaN input, becomes the missing mark, so no NaN reaches a table.
  return std::isnan(raised) ? table_missing : raised;
}

void fill_back_transformed(std::span<float> values, int table_rows, int n_years, float best_power,
                           bool bootstrap) {
  // Source column (1-based) of each column of the back-transformed table;
  // 0 keeps the column (CRNS, CORES). Ascending sources let the refill
  // work in place.
  static constexpr std::array<int, 10> parametric_sources{1, 2, 0, 0, 11, 12, 14, 15, 17, 18};
  static constexpr std::array<int, 16> bootstrap_sources{1,  2,  0,  0,  11, 12, 13, 14,
                                                         15, 16, 17, 18, 19, 20, 21, 22};
  std::span<const int> sources = bootstrap ? std::span<const int>(bootstrap_sources)
                                           : std::span<const int>(parametric_sources);
  // Each source column (sources[k] - 1) lies at or past its target k. So no later step reads a
  // column an earlier step overwrote. Also, from is never below to, so skipping a from outside
  // values keeps to in range.
  for (std::size_t k = 0; k < sources.size(); ++k) {
    if (sources[k] == 0) continue;
    for (int j = 0; j < n_years; ++j) {
      std::size_t from = at(sources[k] - 1, j, table_rows);
      std::size_t to = at(static_cast<int>(k), j, table_rows);
      if (from >= values.size()) continue;
      values[to] = back_transformed(values[from], best_power);
    }
  }
}

}  // namespace quorvane
