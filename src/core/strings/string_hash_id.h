#pragma once
// A name kept as one hash word; 0 means no name.

#include "core/strings/string_hash.h"

struct string_hash_id {
  string_hash id;

  string_hash_id() : id() { id.value = 0; }
};
static_assert(sizeof(string_hash_id) == 4, "one word");
