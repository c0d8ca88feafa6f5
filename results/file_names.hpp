// Names of the per-grid-point result files.
//
// Every builder fills a text of fixed length (80, 70 or 45 characters) with
// blanks and then writes its fields into fixed columns: "GP#", the point
// number, the absolute latitude and longitude zero-filled with their
// hemisphere letters, the month label, and, for the table files, `DVAR`,
// `DIST`, `MINS`, `SCREEN`, `WGT` and the words that tell the kinds of table
// apart. A value too wide for its field fills it with "*"; a point number
// too large for the name leaves it at "GP#" and blanks. No argument is
// validated and nothing is reported. The trailing blanks are not part of the
// file name: open the file under `file_name(text)`.
//
// Texts taken from the settings (`DVAR`, the month labels) can hold any
// character; a "/" or "\" in them is written as "_", so that a name never
// points outside the working folder.
//
// `ics9fil1` and `ics10fil1` give the ipt form of the table part when the
// power flag is non-zero and the selector is exactly 1.0. A plain table is
// therefore named with a selector other than 1.0 (`plain_table_selector`):
// passing the point's best power there would give a plain table the ipt
// name whenever that power is exactly 1.0, and the back-transformed table
// written after it would replace it.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quorvane {

inline constexpr float plain_table_selector = 0.0f;
inline constexpr float ipt_table_selector = 1.0f;

// The file name held in a name text: the text without its trailing blanks.
std::string_view file_name(std::string_view text);

// Reconstruction table file (80 characters): ..._recon.txt or _iptrecon.txt.
// `nest` and `season` are not read; `month_names` holds the 13 labels and
// `month` (1 to 13) picks one.
void ics9fil1(std::string& name, std::span<const std::string> month_names, int point, int month,
              int nest, float latitude, float longitude, std::string_view dvar,
              std::string_view season, int dist, int mins, int screen, float wgt, int power_flag,
              float selector, int armod, int hplp);

// Replicate table file (80 characters): ..._boots.txt or _iptboots.txt.
void ics10fil1(std::string& name, std::span<const std::string> month_names, int point, int month,
               int nest, float latitude, float longitude, std::string_view dvar,
               std::string_view season, int dist, int mins, int screen, float wgt, int power_flag,
               float selector, int armod, int hplp);

// Decadal replicate file (70 characters): ...wgt_boots_dec.txt.
void ics10fil2(std::string& name, std::span<const std::string> month_names, int point, int month,
               int nest, float latitude, float longitude, std::string_view dvar,
               std::string_view season, int dist, int mins, int screen, float wgt);

// Nest export files (45 characters): GP#<point>_nmod#<nest>_<tag>_<label>.txt
// with the tags crns, nss, pcs, pcnss and rcw.
void ics4fil1(std::string& name, std::span<const std::string> month_names, int point, int month,
              int nest);
void ics4fil2(std::string& name, std::span<const std::string> month_names, int point, int month,
              int nest);
void ics5fil1(std::string& name, std::span<const std::string> month_names, int point, int month,
              int nest);
void ics5fil2(std::string& name, std::span<const std::string> month_names, int point, int month,
              int nest);
void ics6fil1(std::string& name, std::span<const std::string> month_names, int point, int month,
              int nest);

// Nest model reconstruction file (45 characters): ..._mod#NNN_rec.txt.
void ics7fil1(std::string& name, std::span<const std::string> month_names, int point, int month,
              int nest, float latitude, float longitude);
// Nested reconstruction file (45 characters): ..._nested_recon.txt; `nest`
// is not read.
void ics8fil1(std::string& name, std::span<const std::string> month_names, int point, int month,
              int nest, float latitude, float longitude);

}  // namespace quorvane
