#include "format/format.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace quorvane {

namespace {

using Node = Format::Node;

// Keeps a single cursor pos_ into text_; every error throws FormatError carrying the whole format
// text.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  // Leading blanks are allowed; stored receives only the text from the first "(" through its
  // matching ")", so "(i4) rest" stores "(i4)" and ignores the rest.
  std::vector<Node> parse_top(std::string& stored) {
    skip_blanks();
    if (pos_ >= text_.size() || text_[pos_] != '(') fail("format text must begin with \"(\"");
    std::size_t start = pos_;
    ++pos_;
    std::vector<Node> nodes = parse_list();
    stored = std::string(text_.substr(start, pos_ - start));
    return nodes;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw FormatError("cannot read format " + std::string(text_) + ": " + why);
  }
  void skip_blanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\t')) ++pos_;
  }
  bool digit() const { return pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])); }
  // Returns 0 when no digit is at pos_. Failing once the value passes 100000 also keeps value * 10
  // from overflowing an int.
  int number() {
    int value = 0;
    while (digit()) {
      value = value * 10 + (text_[pos_] - '0');
      if (value > 100000) fail("number too large");
      ++pos_;
    }
    return value;
  }

  // Parses items up to and including the closing parenthesis.
  std::vector<Node> parse_list() {
    std::vector<Node> nodes;
    while (true) {
      skip_blanks();
      if (pos_ >= text_.size()) fail("missing \")\"");
      char c = text_[pos_];
      if (c == ')') {
        ++pos_;
        return nodes;
      }
      if (c == ',') {
        ++pos_;
        continue;
      }
      if (c == '/') {
        ++pos_;
        nodes.push_back(Node{Node::Kind::slash});
        continue;
      }
      if (c == '$') {
        ++pos_;
        nodes.push_back(Node{Node::Kind::open_end});
        continue;
      }
      if (c == '\'' || c == '"') {
        nodes.push_back(parse_literal(c));
        continue;
      }
      int repeat = 1;
      bool counted = false;
      if (digit()) {
        repeat = number();
        counted = true;
        skip_blanks();
      }
      if (pos_ >= text_.size()) fail("missing \")\"");
      // Descriptors are case-insensitive: "F7.2" and "f7.2" give the same node.
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(text_[pos_])));
      ++pos_;
      Node node{Node::Kind::skip};
      switch (c) {
        case 'x':
          node.kind = Node::Kind::skip;
          // For x the count becomes the width and the repeat resets to 1, so "3x" is one skip of
          // three columns and a bare "x" skips one.
          node.width = counted ? repeat : 1;
          repeat = 1;
          if (node.width < 1) fail("nX needs n of at least 1");
          break;
        // Reached only by a counted slash: "2/" gives one slash node repeated twice, ending two
        // lines.
        case '/':
          node.kind = Node::Kind::slash;
          break;
        case 't':
          node.kind = Node::Kind::tab;
          skip_blanks();
          if (!digit()) fail("tN needs a column");
          node.width = number();
          if (node.width < 1) fail("tN needs a column of at least 1");
          break;
        case 'i':
          node.kind = Node::Kind::integer;
          if (!digit()) fail("Iw needs a width");
          node.width = number();
          break;
        case 'e':
        case 'f':
          node.kind = Node::Kind::real;
          node.exponent = c == 'e';
          if (!digit()) fail("Fw.d needs a width");
          node.width = number();
          // The point must follow the width directly, so "f7 .2" fails while "f7.2" parses.
          if (pos_ >= text_.size() || text_[pos_] != '.') fail("Fw.d needs a point and decimals");
          ++pos_;
          if (!digit()) fail("Fw.d needs decimals");
          node.decimals = number();
          break;
        case 'a':
          node.kind = Node::Kind::text_field;
          // A bare "a" gets width 0, which the writer takes as the text at its full length.
          node.width = digit() ? number() : 0;
          break;
        case '(':
          node.kind = Node::Kind::group;
          // The recursive call consumes input through the group's closing ")", so a count before
          // "(" repeats the whole group.
          node.children = parse_list();
          break;
        default:
          // fail never returns, so this case needs no break.
          fail(std::string("unknown descriptor \"") + c + "\"");
      }
      if (node.kind == Node::Kind::integer || node.kind == Node::Kind::real) {
        // Only i, e and f are checked here: "i0" passes the digit test but fails on its width.
        if (node.width < 1) fail("a field needs a width of at least 1");
      }
      // "0i4" fails here; for x the count has already moved into the width and been checked above.
      if (repeat < 1) fail("a repeat count must be at least 1");
      node.repeat = repeat;
      nodes.push_back(std::move(node));
    }
  }

  // A doubled quote inside the text stands for one quote: 'it''s' gives it's. The other kind of
  // quote is ordinary text.
  Node parse_literal(char quote) {
    ++pos_;
    std::string text;
    while (true) {
      if (pos_ >= text_.size()) fail("unterminated text");
      char c = text_[pos_++];
      if (c == quote) {
        if (pos_ < text_.size() && text_[pos_] == quote) {
          text += quote;
          ++pos_;
          continue;
        }
        break;
      }
      text += c;
    }
    return Node{Node::Kind::literal, 1, 0, 0, std::move(text)};
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// ---------------------------------------------------------------- input

// Reads one numeric field; false when it is not a number of its kind.
// Leading blanks are ignored and an all-blank field is zero; a blank after
// the first character reads as a zero digit. There is no exponent part. An
// integer must fit an int and a real must stay finite in single precision:
// a wide field can hold digits that neither can, and every reader converts
// its items to those types.
bool read_field(std::string_view field, bool real, int decimals, double& value) {
  // Skips leading blanks; a field holding only blanks, or one that is empty because it lies past
  // the record's end, reads as zero.
  std::size_t first = 0;
  while (first < field.size() && (field[first] == ' ' || field[first] == '\t')) ++first;
  if (first == field.size()) {
    value = 0.0;
    return true;
  }
  // The check n + 16 against the 160-byte buffer leaves room for the "e-%d" suffix and the
  // terminator; a longer field fails rather than overflowing.
  char digits[160];
  std::size_t n = 0;
  bool point = false, any_digit = false;
  for (std::size_t k = first; k < field.size(); ++k) {
    char c = field[k];
    if (n + 16 >= sizeof digits) return false;
    // Each inner blank becomes a zero digit: " 1 2 " loses its leading blank and reads "1020".
    if (c == ' ' || c == '\t') c = '0';
    if (c == '+' || c == '-') {
      // A sign is accepted only as the first non-blank character: "-12" reads, "1-2" fails.
      if (k != first) return false;
      digits[n++] = c;
      continue;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digits[n++] = c;
      any_digit = true;
      continue;
    }
    if (c == '.' && real && !point) {
      point = true;
      digits[n++] = c;
      continue;
    }
    return false;
  }
  // A lone sign or point, such as "-" or ".", is not a number.
  if (!any_digit) return false;
  digits[n] = '\0';
  if (!real) {
    int whole = 0;
    // from_chars rejects a leading '+', so it is stripped. The parse must consume every character
    // and fit an int, so "3000000000" fails.
    const char* from = digits[0] == '+' ? digits + 1 : digits;
    std::from_chars_result done = std::from_chars(from, digits + n, whole);
    if (done.ec != std::errc() || done.ptr != digits + n) return false;
    value = whole;
    return true;
  }
  // Worked example: "1234" under F7.2 becomes "1234e-2", which is 12.34. A field with its own
  // point, such as "12.3", ignores d.
  if (!point && decimals > 0) {
    // Implied decimals: the digits scaled by 10^-d, rounded once to single precision.
    std::snprintf(digits + n, sizeof digits - n, "e-%d", decimals);
  }
  // A value beyond float range becomes infinite here and fails the read.
  const float single = std::strtof(digits, nullptr);
  if (!std::isfinite(single)) return false;
  value = static_cast<double>(single);
  return true;
}

// A field starting at or past the record's end is empty; substr clips a field that runs past the
// end to the columns present.
std::string_view field_at(std::string_view record, std::size_t column, int width) {
  if (column >= record.size()) return {};
  return record.substr(column, static_cast<std::size_t>(width));
}

// record points either at the caller's text or at held, which owns the latest line from next.
// column is a 0-based position, and filled counts the items written so far.
struct Reader {
  std::string_view record;
  std::span<double> items;
  const std::function<std::optional<std::string>()>* next;
  std::string held;
  std::size_t column = 0;
  std::size_t filled = 0;
  bool failed = false;
  bool ended = false;  // no further record

  // Replaces the record and restarts at column 0. A null or empty callback, or a nullopt line,
  // sets ended and reports failure.
  bool next_record() {
    if (next == nullptr || !*next) {
      ended = true;
      return false;
    }
    auto line = (*next)();
    if (!line) {
      ended = true;
      return false;
    }
    held = std::move(*line);
    record = held;
    column = 0;
    return true;
  }

  // Walks the nodes; returns false when reading must stop.
  bool walk(const std::vector<Node>& nodes) {
    for (const Node& node : nodes) {
      for (int r = 0; r < node.repeat; ++r) {
        if (filled == items.size()) return false;
        switch (node.kind) {
          case Node::Kind::skip:
            column += static_cast<std::size_t>(node.width);
            break;
          case Node::Kind::tab:
            // tN is 1-based: t1 is column 0. A tab may also move backwards to reread columns.
            column = static_cast<std::size_t>(node.width - 1);
            break;
          case Node::Kind::literal:
            // On input, quoted text and aW only skip their own length in columns; a bare "a" skips
            // nothing.
            column += node.literal.size();
            break;
          case Node::Kind::open_end:
            break;
          case Node::Kind::text_field:
            column += static_cast<std::size_t>(node.width);
            break;
          case Node::Kind::slash:
            // Without a callback a "/" ends the read, keeping the items filled so far.
            if (next == nullptr) return false;
            if (!next_record()) return false;
            break;
          case Node::Kind::integer:
          case Node::Kind::real: {
            double value = 0;
            // eW.D is for output only: the record formats read I and F fields.
            if (node.exponent) {
              failed = true;
              return false;
            }
            if (!read_field(field_at(record, column, node.width), node.kind == Node::Kind::real,
                            node.decimals, value)) {
              // One bad field makes read return -1, even when earlier items were filled.
              failed = true;
              return false;
            }
            items[filled++] = value;
            column += static_cast<std::size_t>(node.width);
            break;
          }
          case Node::Kind::group:
            if (!walk(node.children)) return false;
            break;
        }
      }
    }
    return true;
  }
};

bool has_numeric(const std::vector<Node>& nodes) {
  for (const Node& node : nodes) {
    if (node.kind == Node::Kind::integer || node.kind == Node::Kind::real) return true;
    if (node.kind == Node::Kind::group && has_numeric(node.children)) return true;
  }
  return false;
}

// write_to uses this to stop reverting; text fields count here because they consume values too.
bool has_data(const std::vector<Node>& nodes) {
  for (const Node& node : nodes) {
    if (node.kind == Node::Kind::integer || node.kind == Node::Kind::real ||
        node.kind == Node::Kind::text_field)
      return true;
    if (node.kind == Node::Kind::group && has_data(node.children)) return true;
  }
  return false;
}

// ---------------------------------------------------------------- output

struct Values {
  std::span<const Arg> args;
  std::size_t arg = 0;
  std::size_t element = 0;

  // Moves past exhausted runs, including runs of zero length. A single integer, real or text Arg
  // counts as one pending value until it is taken. Returns true only when every Arg is used up.
  bool empty() {
    while (arg < args.size()) {
      const Arg& a = args[arg];
      bool run = a.kind == Arg::Kind::reals || a.kind == Arg::Kind::doubles || a.kind == Arg::Kind::integers;
      if (!run || element < a.n) return false;
      ++arg;
      element = 0;
    }
    return true;
  }
  // The next value as an Arg of a single kind.
  Arg take() {
    const Arg& a = args[arg];
    switch (a.kind) {
      case Arg::Kind::reals: {
        Arg v(a.fp[element++]);
        return v;
      }
      case Arg::Kind::doubles: {
        Arg v(a.dp[element++]);
        return v;
      }
      case Arg::Kind::integers: {
        Arg v(a.ip[element++]);
        return v;
      }
      default:
        ++arg;
        element = 0;
        return a;
    }
  }
};

// line holds the current unfinished line, and column may sit inside it (after tN) or beyond its
// end. Finished lines are appended to out.
struct Writer {
  std::string& out;
  Values values;
  std::string line;
  std::size_t column = 0;
  bool open_end = false;

  void put(std::string_view text) {
    // Writing past the end pads with blanks, while writing inside the line overwrites it: after
    // t1, "ab" replaces the first two characters.
    if (column > line.size()) line.append(column - line.size(), ' ');
    if (column == line.size()) {
      line.append(text);
      column += text.size();
      return;
    }
    for (char c : text) {
      if (column < line.size()) {
        line[column] = c;
      } else {
        line.push_back(c);
      }
      ++column;
    }
  }
  void end_line() {
    out += line;
    out += '\n';
    line.clear();
    column = 0;
  }

  // Right-aligns text that fits its field, without a temporary string:
  // tables write hundreds of thousands of fields.
  void put_aligned(std::string_view text, std::size_t width) {
    char field[80];
    // Callers guarantee text.size() <= width <= 80, so lead cannot wrap and the 80-byte buffer
    // suffices.
    std::size_t lead = width - text.size();
    std::fill_n(field, lead, ' ');
    std::copy(text.begin(), text.end(), field + lead);
    put(std::string_view(field, width));
  }
  // Fixed-point and integer fields the common way; false leaves the
  // unusual cases (no number, too narrow, very wide) to the general path.
  bool put_fixed(double v, int width, int decimals) {
    if (!std::isfinite(v) || width <= 0 || width > 80) return false;
    // The exact integer path runs first; to_chars handles values that are not exact floats or that
    // use more than 6 decimals.
    if (put_single(v, width, decimals)) return true;
    char buffer[400];
    std::to_chars_result done =
        std::to_chars(buffer, buffer + sizeof buffer - 1, v, std::chars_format::fixed, decimals);
    if (done.ec != std::errc()) return false;
    // With zero decimals a point is appended, so 12 under f5.0 gives "  12."; the buffer keeps one
    // spare byte for it.
    if (decimals == 0) *done.ptr++ = '.';
    std::string_view text(buffer, static_cast<std::size_t>(done.ptr - buffer));
    // Returns false when the text is too wide, so format_real can drop a leading zero or fill the
    // field with asterisks.
    if (text.size() > static_cast<std::size_t>(width)) return false;
    put_aligned(text, static_cast<std::size_t>(width));
    return true;
  }
  // A value that came from single precision times 10^d (d up to 6) is
  // exact in double precision, so its rounding to d decimals can be done on
  // integers: halves to even, as printf rounds the exact binary value.
  bool put_single(double v, int width, int decimals) {
    static constexpr double powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    static constexpr unsigned long long whole_powers[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (decimals < 0 || decimals > 6) return false;
    double scaled = std::fabs(v) * powers[decimals];
    // Checked before the value is narrowed, which must stay within single precision.
    if (scaled >= 9.0e15) return false;
    // A double that does not survive a round trip through float may not be exact after scaling, so
    // it goes to to_chars.
    if (static_cast<double>(static_cast<float>(v)) != v) return false;
    double whole = std::floor(scaled);
    double fraction = scaled - whole;
    unsigned long long q = static_cast<unsigned long long>(whole);
    // Worked examples: 2.5 under f4.0 gives whole 2 and fraction 0.5; 2 is even, so it stays "
    // 2.", while 3.5 rounds up to 4. Likewise 0.125 under f5.2 scales to 12.5 and gives " 0.12".
    if (fraction > 0.5 || (fraction == 0.5 && (q & 1u) != 0)) ++q;
    char buffer[40];
    char* end = buffer + sizeof buffer;
    char* p = end;
    // Splits the rounded integer at the decimal point; fraction digits are written right to left,
    // keeping leading zeros: q = 1205 with d = 2 gives "12.05".
    unsigned long long integer_part = q / whole_powers[decimals];
    unsigned long long fraction_part = q % whole_powers[decimals];
    for (int k = 0; k < decimals; ++k) {
      *--p = static_cast<char>('0' + fraction_part % 10);
      fraction_part /= 10;
    }
    *--p = '.';  // "12." when there are no decimals
    // The do-while writes at least one digit, so 0.5 under f4.1 gives " 0.5".
    do {
      *--p = static_cast<char>('0' + integer_part % 10);
      integer_part /= 10;
    } while (integer_part != 0);
    // signbit keeps the minus sign on negative zero and on negatives that round to zero, so a
    // negative value below 0.005 under f6.2 gives " -0.00".
    if (std::signbit(v)) *--p = '-';
    std::size_t length = static_cast<std::size_t>(end - p);
    std::string_view text(p, length);
    if (text.size() > static_cast<std::size_t>(width)) return false;
    put_aligned(text, static_cast<std::size_t>(width));
    return true;
  }
  // 32 bytes holds any long long, so to_chars cannot fail here.
  bool put_integer(long long v, int width) {
    if (width <= 0 || width > 80) return false;
    char buffer[32];
    std::to_chars_result done = std::to_chars(buffer, buffer + sizeof buffer, v);
    std::string_view text(buffer, static_cast<std::size_t>(done.ptr - buffer));
    if (text.size() > static_cast<std::size_t>(width)) return false;
    put_aligned(text, static_cast<std::size_t>(width));
    return true;
  }

  void field(const Node& node, const Arg& value) {
    switch (node.kind) {
      case Node::Kind::integer: {
        if (value.kind == Arg::Kind::real && std::isnan(value.r)) {
          // format_real writes a NaN as "NaN", or as asterisks when the width is under 3.
          put(format_real(value.r, node.width, 0));
          return;
        }
        // A real beyond every integer cannot fit any field: asterisks.
        if (value.kind == Arg::Kind::real && !(std::fabs(value.r) < 9.0e18)) {
          put(std::string(static_cast<std::size_t>(node.width), '*'));
          return;
        }
        long long v = value.kind == Arg::Kind::real ? static_cast<long long>(value.r) : value.i;
        if (put_integer(v, node.width)) return;
        put(format_integer(v, node.width));
        return;
      }
      case Node::Kind::real: {
        double v = value.kind == Arg::Kind::integer ? static_cast<double>(value.i) : value.r;
        // e fields always go to format_exponent. Fixed fields that the fast path refuses fall
        // through to format_real, which handles NaN, infinities, narrow fields and widths above
        // 80.
        if (!node.exponent && put_fixed(v, node.width, node.decimals)) return;
        put(node.exponent ? format_exponent(v, node.width, node.decimals)
                          : format_real(v, node.width, node.decimals));
        return;
      }
      default: {
        std::string_view s = value.s;
        std::string number;
        if (value.kind == Arg::Kind::integer) {
          number = std::to_string(value.i);
          s = number;
        }
        // Width 0 writes the whole text. aW keeps the first W characters of a longer text and
        // right-aligns a shorter one.
        if (node.width == 0) {
          put(s);
        } else if (s.size() >= static_cast<std::size_t>(node.width)) {
          put(s.substr(0, static_cast<std::size_t>(node.width)));
        } else {
          std::string padded(static_cast<std::size_t>(node.width) - s.size(), ' ');
          padded += s;
          put(padded);
        }
      }
    }
  }

  // Returns false when the values have run out at a data descriptor.
  bool walk(const std::vector<Node>& nodes, std::size_t from = 0) {
    for (std::size_t k = from; k < nodes.size(); ++k) {
      const Node& node = nodes[k];
      for (int r = 0; r < node.repeat; ++r) {
        switch (node.kind) {
          case Node::Kind::skip:
            put(std::string(static_cast<std::size_t>(node.width), ' '));
            break;
          case Node::Kind::tab:
            // Moves without writing; a later put pads any gap with blanks.
            column = static_cast<std::size_t>(node.width - 1);
            break;
          case Node::Kind::literal:
            put(node.literal);
            break;
          case Node::Kind::open_end:
            open_end = true;
            break;
          case Node::Kind::slash:
            end_line();
            break;
          case Node::Kind::integer:
          case Node::Kind::real:
          case Node::Kind::text_field:
            // Stops only at a data descriptor, so the text before it is still written: "('
            // x=',i4)" with no values gives " x=".
            if (values.empty()) return false;
            field(node, values.take());
            break;
          case Node::Kind::group:
            if (!walk(node.children)) return false;
            break;
        }
      }
    }
    return true;
  }
};

}  // namespace

// reversion_ ends as the index of the last top-level group, or 0 when there is none; groups nested
// inside groups are not considered. open_end_ notes only a top-level "$".
Format::Format(std::string_view text) {
  Parser parser(text);
  nodes_ = parser.parse_top(text_);
  for (std::size_t k = 0; k < nodes_.size(); ++k) {
    if (nodes_[k].kind == Node::Kind::group) reversion_ = k;
  }
  for (const Node& node : nodes_) {
    if (node.kind == Node::Kind::open_end) open_end_ = true;
  }
}

int Format::read(std::string_view record, std::span<double> items) const {
  return read(record, items, {});
}

// After the first walk, each pass fetches a new record and walks from reversion_. For example,
// "(12f7.2)" asked for 24 items reads two records of 12.
int Format::read(std::string_view record, std::span<double> items,
                 const std::function<std::optional<std::string>()>& next) const {
  Reader reader{record, items, next ? &next : nullptr, {}};
  bool more = reader.walk(nodes_);
  while (more && !reader.failed && reader.filled < items.size() && reader.next != nullptr &&
         has_numeric(nodes_)) {
    if (!reader.next_record()) break;
    // The tail is rebuilt as a copy of the nodes on every pass.
    std::vector<Node> tail(nodes_.begin() + static_cast<std::ptrdiff_t>(reversion_), nodes_.end());
    more = reader.walk(tail);
  }
  if (reader.failed) return -1;
  return static_cast<int>(reader.filled);
}

std::string Format::write(std::initializer_list<Arg> args) const {
  return write(std::span<const Arg>(args.begin(), args.size()));
}

std::string Format::write(std::span<const Arg> args) const {
  std::string out;
  write_to(out, args);
  return out;
}

void Format::write_to(std::string& out, std::span<const Arg> args) const {
  // Worked example: "(i4,2(f6.1))" with one integer and four reals writes i4 and two reals on the
  // first line, then reverts to the group at index 1 for the last two reals on a second line.
  Writer writer{out, Values{args}, {}};
  bool more = writer.walk(nodes_);
  // Values left at the end of the format start a new line from the last
  // top-level group (or the whole format when it has none).
  while (more && !writer.values.empty() && has_data(nodes_)) {
    writer.end_line();
    more = writer.walk(nodes_, reversion_);
  }
  // A "$" met anywhere during the walk leaves the final line without a newline. Otherwise even an
  // empty line ends in '\n', so "(i4)" with no values gives "\n".
  if (writer.open_end) {
    out += writer.line;
  } else {
    writer.end_line();
  }
}

// A value wider than its field becomes asterisks: -123 under i3 gives "***".
std::string format_integer(long long value, int width) {
  std::string text = std::to_string(value);
  if (text.size() > static_cast<std::size_t>(width)) return std::string(static_cast<std::size_t>(width), '*');
  return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

std::string format_real(double value, int width, int decimals) {
  std::size_t w = static_cast<std::size_t>(width);
  std::string text;
  if (std::isnan(value)) {
    text = "NaN";
  } else if (std::isinf(value)) {
    text = value > 0 ? "Infinity" : "-Infinity";
    // "-Infinity" is 9 characters, so under f6.2 it shortens to "-Inf".
    if (text.size() > w) text = value > 0 ? "Inf" : "-Inf";
  } else {
    // to_chars rounds exactly as printf's %.*f does, at a fraction of its
    // cost; tables of a hundred thousand fields are written in one go.
    char buffer[512];
    std::to_chars_result done =
        std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::fixed, decimals);
    if (done.ec != std::errc()) {
      // Falls back to snprintf when to_chars cannot fit 511 characters; the length is clamped so
      // one byte remains for the appended point.
      int length = std::snprintf(buffer, sizeof buffer - 1, "%.*f", decimals, value);
      done.ptr = buffer + std::min(length, static_cast<int>(sizeof buffer - 2));
    }
    if (decimals == 0) *done.ptr++ = '.';
    text.assign(buffer, done.ptr);
    if (text.size() > w) {
      // The leading zero of a fraction is dropped when the field is too narrow.
      if (text.rfind("0.", 0) == 0) {
        text = text.substr(1);
      } else if (text.rfind("-0.", 0) == 0) {
        std::string shorter(1, '-');
        shorter += text.substr(2);
        text = shorter;
      }
    }
  }
  if (text.size() > w) return std::string(w, '*');
  return std::string(w - text.size(), ' ') + text;
}

std::string format_exponent(double value, int width, int decimals) {
  // Zero decimals, NaN and infinities fall back to the fixed form.
  if (std::isnan(value) || std::isinf(value) || decimals < 1) return format_real(value, width, decimals);
  std::size_t w = static_cast<std::size_t>(width);
  // Zero keeps d zero digits with exponent 0, so it is written as "0.0000000E+00" under e13.7.
  std::string digits(static_cast<std::size_t>(decimals), '0');
  int exponent = 0;
  if (value != 0.0) {
    // d significant digits as d.ddde+x, then shifted to 0.dddd times 10^(x+1).
    char buffer[64];
    // Worked example: 1.5 under e13.7 prints "1.500000e+00", giving digits "1500000" and exponent
    // 0 + 1 = 1, so the result is "0.1500000E+01".
    std::snprintf(buffer, sizeof buffer, "%.*e", decimals - 1, std::fabs(value));
    std::string text = buffer;
    std::size_t e = text.find('e');
    digits = text.substr(0, 1) + (decimals > 1 ? text.substr(2, e - 2) : std::string());
    exponent = std::atoi(text.c_str() + e + 1) + 1;
  }
  char tail[16];
  if (exponent >= -99 && exponent <= 99) {
    std::snprintf(tail, sizeof tail, "E%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  } else {
    // An exponent of three digits drops the E to keep its width: 10^100 shows as "+101".
    std::snprintf(tail, sizeof tail, "%c%03d", exponent < 0 ? '-' : '+', std::abs(exponent));
  }
  // signbit catches negative zero, which value < 0 misses.
  std::string sign = value < 0 || std::signbit(value) ? "-" : "";
  std::string text = sign + "0." + digits + tail;
  // Drops the leading zero first, then fills the field with asterisks if the text is still too
  // wide.
  if (text.size() > w) text = sign + "." + digits + tail;
  if (text.size() > w) return std::string(w, '*');
  return std::string(w - text.size(), ' ') + text;
}

}  // namespace quorvane
