// The record-format engine.
//
// A format text in edit-descriptor notation, such as "(1x,i4,12f7.2)" or
// "(/1x,'GRID POINT:',i6,f9.2)", is parsed once into a `Format` and then
// applied to many records.
//
// Input: nX skips n columns, tN goes to column N, Iw reads an integer and
// Fw.d a real with d implied decimals (a point written in the field
// overrides d). Leading blanks are skipped, an all-blank field is zero, and
// every later blank in the field reads as a zero digit (" 1 2 " under I5 is
// 1020); anything else that is not a number fails the read, as does an
// integer that an int cannot hold or a real beyond single precision. A
// field that the record's end cuts short holds only the columns the record
// has (" 1 2" at the end of the record reads as 102 under I5), and a field
// wholly past the end reads as zero.
//
// Output: "/" ends a line, nX writes blanks, tN continues at column N, iW an
// integer right-aligned, fW.D a real rounded to D decimals, eW.D a real as a
// fraction of D digits with an exponent (0.1500000E+01), "a" a text at its
// length and aW at W columns, quoted text as it stands; counts repeat a
// descriptor or a parenthesised group. Output stops at the first descriptor
// that needs a value when the values have run out; values left over at the
// end of the format start a new line from the last top-level group. A value
// too wide for its field fills it with asterisks, a value that is not a
// number shows as "NaN". A trailing "$" leaves the last line open.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// A format text that is not in the notation above.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One value written by a format: a number, a text, or a run of numbers.
struct Arg {
  enum class Kind { integer, real, text, reals, doubles, integers };
  Kind kind;
  long long i = 0;
  double r = 0;
  std::string_view s;
  const float* fp = nullptr;
  const double* dp = nullptr;
  const int* ip = nullptr;
  std::size_t n = 0;

  Arg(int v) : kind(Kind::integer), i(v) {}
  Arg(long v) : kind(Kind::integer), i(v) {}
  Arg(long long v) : kind(Kind::integer), i(v) {}
  Arg(std::size_t v) : kind(Kind::integer), i(static_cast<long long>(v)) {}
  Arg(float v) : kind(Kind::real), r(v) {}
  Arg(double v) : kind(Kind::real), r(v) {}
  Arg(std::string_view v) : kind(Kind::text), s(v) {}
  Arg(const char* v) : kind(Kind::text), s(v) {}
  Arg(const std::string& v) : kind(Kind::text), s(v) {}
  Arg(std::span<const float> v) : kind(Kind::reals), fp(v.data()), n(v.size()) {}
  Arg(std::span<const double> v) : kind(Kind::doubles), dp(v.data()), n(v.size()) {}
  Arg(std::span<const int> v) : kind(Kind::integers), ip(v.data()), n(v.size()) {}
  Arg(const std::vector<float>& v) : Arg(std::span<const float>(v)) {}
  Arg(const std::vector<double>& v) : Arg(std::span<const double>(v)) {}
  Arg(const std::vector<int>& v) : Arg(std::span<const int>(v)) {}
};

class Format {
 public:
  // Parses the text up to the parenthesis that closes the first one;
  // throws FormatError when it is not in the notation.
  explicit Format(std::string_view text);

  // Reads numeric items (I and F fields, in order) from one record. Returns
  // the number of items filled (fewer than asked when the format has fewer
  // numeric fields), or -1 when a field is not a number of its kind. An item
  // from an I field always fits an int; one from an F field is a finite
  // single-precision value.
  int read(std::string_view record, std::span<double> items) const;

  // As above, going on to further records (from `next`) where the format
  // has a "/" or runs out with items still to read. Returns the items
  // filled, or -1 on a bad field; the end of the records ends the read.
  int read(std::string_view record, std::span<double> items,
           const std::function<std::optional<std::string>()>& next) const;

  // Formats the values; every line ends in '\n' except a last line left
  // open by "$".
  std::string write(std::initializer_list<Arg> args) const;
  std::string write(std::span<const Arg> args) const;
  // Appends to `out`, reusing its storage.
  void write_to(std::string& out, std::span<const Arg> args) const;

  const std::string& text() const { return text_; }

  struct Node;

 private:
  std::string text_;
  std::vector<Node> nodes_;
  std::size_t reversion_ = 0;  // index of the top-level node output reverts to
  bool open_end_ = false;
};

struct Format::Node {
  enum class Kind { skip, tab, integer, real, text_field, literal, slash, group, open_end };
  Node(Kind k = Kind::skip, int r = 1, int w = 0, int d = 0, std::string text = {})
      : kind(k), repeat(r), width(w), decimals(d), literal(std::move(text)) {}
  Kind kind;
  int repeat = 1;
  int width = 0;      // skip count, tab column, field width (0: a at full length)
  int decimals = 0;
  bool exponent = false;  // a real written eW.D rather than fW.D
  std::string literal;
  std::vector<Node> children;
};

// Writes one value the way fW.D does, into exactly `width` characters.
std::string format_real(double value, int width, int decimals);
// Writes one value the way eW.D does.
std::string format_exponent(double value, int width, int decimals);
// Writes one integer the way iW does.
std::string format_integer(long long value, int width);

}  // namespace quorvane
