#pragma once
// Two names kept side by side (a prefix and a rest), read back joined.

#include "core/strings/mstring.h"

struct name_pair {
  mString first;
  mString second;
};

// first followed by second.
inline mString name_pair_concat(const name_pair& pair) { return mString(pair.first, pair.second); }
