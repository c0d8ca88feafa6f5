// Blank filling of fixed-length text fields.
//
// Every text field is filled with blanks before it is reused, so that no
// characters of an earlier, longer value survive in it.
#pragma once

#include <span>

namespace quorvane {

// Characters 0 .. len-1 of the field become blanks. A length of 0 or less
// changes nothing; a length beyond the field blanks the whole field and
// nothing past it.
void blank(std::span<char> field, int len);

}  // namespace quorvane
