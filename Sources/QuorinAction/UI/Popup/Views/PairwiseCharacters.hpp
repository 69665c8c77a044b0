#pragma once

#include <bitset>

struct hb_face_t;
struct hb_shape_plan_t;

namespace app {

/// The printable ASCII characters (space aside) that a face shapes pairwise under `plan`: in any
/// word made of them alone, each keeps its nominal glyph, and each glyph's advance is its own
/// plus what one kerning pair with the glyph after it adds. Read from the plan's OpenType lookups
/// (a lookup that could substitute a character, place it by context or attach it takes it out),
/// so such a word is laid out from its pairs without shaping it whole. None when the face kerns
/// otherwise (an older kerning table, pairs that move their second glyph) or its tables are
/// malformed.
std::bitset<128> pairwiseCharacters(hb_face_t* face, hb_shape_plan_t* plan);

}  // namespace app
