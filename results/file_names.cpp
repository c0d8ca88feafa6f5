/*
 * Builds fixed-length, blank-padded result file names by writing fields at fixed 1-based columns,
 * and `file_name` trims them back. Per-point names start with the point fields, whose width d, the
 * digits of the point number, shifts every later column; a point too large for its digits leaves
 * only "GP#". Test names lay down a literal of separators first and then write the settings into
 * its blank runs, so that order must be kept.
 */
#include "results/file_names.hpp"

#include <cmath>
#include <cstddef>

#include "format/format.hpp"
#include "numerics/text.hpp"

namespace quorvane {

namespace {

// Fills the name with blanks at its fixed length.
void fresh(std::string& name, std::size_t length) {
  // Resizing pads a shorter name with blanks or cuts a longer one; blanking then clears what the
  // kept characters held.
  name.resize(length, ' ');
  blank(std::span<char>(name.data(), name.size()), static_cast<int>(name.size()));
}

// Puts text into the name from column `column` (1-based); nothing beyond
// the end of the name.
void put(std::string& name, std::size_t column, std::string_view text) {
  // Characters that would fall past the end of the name are dropped, so a long field is cut rather
  // than growing the name.
  for (std::size_t k = 0; k < text.size() && column - 1 + k < name.size(); ++k)
    name[column - 1 + k] = text[k];
}

// A text from the settings written into a name: a path separator would
// make the name point into another folder.
void put_outside_text(std::string& name, std::size_t column, std::string_view text,
                      std::size_t width) {
  // Exactly width characters are written: a short text is padded with blanks and a long one is
  // cut.
  for (std::size_t k = 0; k < width; ++k) {
    char c = k < text.size() ? text[k] : ' ';
    if (c == '/' || c == '\\' || c == '\0') c = '_';
    put(name, column + k, std::string_view(&c, 1));
  }
}

// Only leading blanks become zeros, e.g. "  7" gives "007"; the first non-blank ends the change.
std::string zero_filled(std::string field) {
  for (char& c : field) {
    if (c != ' ') break;
    c = '0';
  }
  return field;
}

// Digits given to a point number in the per-point names; 0 when it is too
// large for them.
std::size_t point_digits(int point) {
  // Point 9 gives 1 digit and 12 gives 2, up to 5 digits below 100000; anything larger gives 0.
  long long limit = 10;
  for (std::size_t d = 1; d <= 5; ++d, limit *= 10) {
    if (point < limit) return d;
  }
  return 0;
}

void put_label(std::string& name, std::size_t column, std::span<const std::string> month_names,
               int month) {
  // A month outside the names leaves the label columns blank.
  if (month < 1 || static_cast<std::size_t>(month) > month_names.size()) return;
  put_outside_text(name, column, month_names[static_cast<std::size_t>(month) - 1], 3);
}

// "GP#", the point number, the coordinates with their hemisphere letters and
// the month label, as every per-point name begins. Returns d, the digits of
// the point number, or 0 when the name stays at "GP#".
std::size_t put_point_fields(std::string& name, std::span<const std::string> month_names,
                             int point, int month, float latitude, float longitude) {
  // With d = 2 the point takes columns 4-5, latitude 7-11, its letter 12, longitude 14-19, its
  // letter 20 and the month label 22-24.
  put(name, 1, "GP#");
  std::size_t d = point_digits(point);
  if (d == 0) return 0;
  put(name, 4, format_integer(point, static_cast<int>(d)));
  put(name, 4 + d, "_");
  put(name, 5 + d, zero_filled(format_real(std::fabs(latitude), 5, 2)));
  // The sign is carried by the letter, and a zero coordinate counts as N or E.
  put(name, 10 + d, latitude >= 0.0f ? "N_" : "S_");
  put(name, 12 + d, zero_filled(format_real(std::fabs(longitude), 6, 2)));
  put(name, 18 + d, longitude >= 0.0f ? "E_" : "W_");
  put_label(name, 20 + d, month_names, month);
  return d;
}

// `DVAR` and the four settings of a test after the point fields; the
// literal holds the separators, its blank runs the settings.
void put_test_fields(std::string& name, std::size_t d, std::string_view dvar, int dist, int mins,
                     int screen, float wgt, std::string_view literal) {
  put(name, 23 + d, "_");
  put_outside_text(name, 24 + d, dvar, 4);
  // The literal goes in before the settings; written after them, its blanks would erase them. With
  // d = 2, dist fills columns 31-35, mins 37-39, screen 41-42 and wgt 46-49.
  put(name, 28 + d, literal);
  put(name, 29 + d, zero_filled(format_integer(dist, 5)));
  put(name, 35 + d, zero_filled(format_integer(mins, 3)));
  put(name, 39 + d, zero_filled(format_integer(screen, 2)));
  put(name, 44 + d, format_real(wgt, 4, 2));
}

void table_name(std::string& name, std::span<const std::string> month_names, int point, int month,
                float latitude, float longitude, std::string_view dvar, int dist, int mins,
                int screen, float wgt, int power_flag, float selector, int armod, int hplp,
                std::string_view plain_part, std::string_view ipt_part) {
  fresh(name, 80);
  std::size_t d = put_point_fields(name, month_names, point, month, latitude, longitude);
  if (d == 0) return;
  std::string literal = "_     _   _  cl_    wgt_";
  // The run models any ARMOD of 1 or more autoregressively: such a test is
  // named like ARMOD 1.
  literal += armod < 1 ? "noAR" : "AR";
  // A positive hplp adds "_hp", a negative one adds "_lp", and 0 adds nothing.
  if (hplp > 0) {
    literal += "_hp";
  } else if (hplp < 0) {
    literal += "_lp";
  }
  literal += "_";
  // The ipt part is chosen only when the power flag is set and the selector is exactly 1.
  literal += (power_flag != 0 && selector == 1.0f) ? ipt_part : plain_part;
  literal += ".txt";
  // The longest literal, 44 characters, ends at column 76 for a five-digit point, inside the 80
  // columns.
  put_test_fields(name, d, dvar, dist, mins, screen, wgt, literal);
}

void nest_export_name(std::string& name, std::span<const std::string> month_names, int point,
                      int month, int nest, std::string_view tag) {
  fresh(name, 45);
  put(name, 1, "GP#");
  // Up to four digits here; a point of 10000 or more leaves the name at "GP#".
  std::size_t p = point < 10 ? 1 : point < 100 ? 2 : point < 1000 ? 3 : point < 10000 ? 4 : 0;
  if (p == 0) return;
  std::size_t n = nest < 10 ? 1 : nest < 100 ? 2 : 3;
  std::string templ = "_nmod#" + std::string(n, ' ') + std::string(tag) + "   .txt";
  // The template follows the point digits; the nest number then fills the n blanks after "_nmod#",
  // and the month label fills the three blanks before ".txt".
  put(name, 4 + p, templ);
  put(name, 4, format_integer(point, static_cast<int>(p)));
  put(name, 10 + p, format_integer(nest, static_cast<int>(n)));
  put_label(name, 10 + p + n + tag.size(), month_names, month);
}

}  // namespace

std::string_view file_name(std::string_view text) {
  // An empty or all-blank text gives an empty name, which `Channels::open_new` refuses.
  std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

void ics9fil1(std::string& name, std::span<const std::string> month_names, int point, int month,
              int /*nest*/, float latitude, float longitude, std::string_view dvar,
              std::string_view /*season*/, int dist, int mins, int screen, float wgt, int power_flag,
              float selector, int armod, int hplp) {
  table_name(name, month_names, point, month, latitude, longitude, dvar, dist, mins, screen, wgt,
             power_flag, selector, armod, hplp, "recon", "iptrecon");
}

void ics10fil1(std::string& name, std::span<const std::string> month_names, int point, int month,
               int /*nest*/, float latitude, float longitude, std::string_view dvar,
               std::string_view /*season*/, int dist, int mins, int screen, float wgt,
               int power_flag, float selector, int armod, int hplp) {
  table_name(name, month_names, point, month, latitude, longitude, dvar, dist, mins, screen, wgt,
             power_flag, selector, armod, hplp, "boots", "iptboots");
}

void ics10fil2(std::string& name, std::span<const std::string> month_names, int point, int month,
               int /*nest*/, float latitude, float longitude, std::string_view dvar,
               std::string_view /*season*/, int dist, int mins, int screen, float wgt) {
  // The fixed literal, 37 characters from column 28+d, ends at column 69 even for five digits,
  // inside the 70 columns.
  fresh(name, 70);
  std::size_t d = put_point_fields(name, month_names, point, month, latitude, longitude);
  if (d == 0) return;
  put_test_fields(name, d, dvar, dist, mins, screen, wgt, "_     _   _  cl_    wgt_boots_dec.txt");
}

void ics4fil1(std::string& name, std::span<const std::string> month_names, int point, int month,
              int nest) {
  nest_export_name(name, month_names, point, month, nest, "_crns_");
}

void ics4fil2(std::string& name, std::span<const std::string> month_names, int point, int month,
              int nest) {
  nest_export_name(name, month_names, point, month, nest, "_nss_");
}

void ics5fil1(std::string& name, std::span<const std::string> month_names, int point, int month,
              int nest) {
  nest_export_name(name, month_names, point, month, nest, "_pcs_");
}

void ics5fil2(std::string& name, std::span<const std::string> month_names, int point, int month,
              int nest) {
  nest_export_name(name, month_names, point, month, nest, "_pcnss_");
}

void ics6fil1(std::string& name, std::span<const std::string> month_names, int point, int month,
              int nest) {
  nest_export_name(name, month_names, point, month, nest, "_rcw_");
}

void ics7fil1(std::string& name, std::span<const std::string> month_names, int point, int month,
              int nest, float latitude, float longitude) {
  fresh(name, 45);
  std::size_t d = put_point_fields(name, month_names, point, month, latitude, longitude);
  if (d == 0) return;
  // The three blanks after "_mod#" take the nest number, zero-filled, e.g. 7 as "007".
  put(name, 23 + d, "_mod#   _rec.txt");
  put(name, 28 + d, zero_filled(format_integer(nest, 3)));
}

void ics8fil1(std::string& name, std::span<const std::string> month_names, int point, int month,
              int /*nest*/, float latitude, float longitude) {
  fresh(name, 45);
  std::size_t d = put_point_fields(name, month_names, point, month, latitude, longitude);
  if (d == 0) return;
  // The suffix starts right after the month label, as in every per-point name.
  put(name, 23 + d, "_nested_recon.txt");
}

}  // namespace quorvane
