// Comments of the settings report.
//
// `gmh1` puts the comment of one numbered setting into a text of the
// caller's length: the text is blanked over its whole length, then the
// comment is copied from its first character, cut at the text's length.
// Items 8 (screening tails) and 9 (robust procedures) choose their comment
// by the option and stay blank for an option they do not know; any item
// outside 1 to 9 gets "!bloody hell if i know!". Nothing can fail.
#pragma once

#include <string>

namespace quorvane {

void gmh1(int item, int option, std::string& text);

}  // namespace quorvane
