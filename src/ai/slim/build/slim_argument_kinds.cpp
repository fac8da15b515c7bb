/*
 * Expands two include lists into constant tables, one of rows pairing a kind with a literal kind
 * and one of facts about each kind, and answers lookups in them. Each kind's mask is computed from
 * the rows at compile time, so the two tables cannot disagree.
 */
#include "ai/slim/build/slim_argument_kinds.h"

#include <cstring>

namespace {

constexpr uint32_t mask_of(slim_argument_kind kind);

constexpr slim_argument_row rows[] = {
#define SLIM_ARGUMENT_ROW(kind, literal_kind) {SLIM_##kind, literal_kind},
#include "ai/slim/build/slim_argument_rows.inc"
#undef SLIM_ARGUMENT_ROW
};
static_assert(sizeof(rows) / sizeof(rows[0]) == slim_argument_row_count);

constexpr uint32_t mask_of(slim_argument_kind kind) {
  uint32_t mask = 0;
  for (const slim_argument_row& row : rows)
    if (row.kind == kind) mask |= 1u << row.literal_kind;
  return mask;
}

constexpr slim_argument_kind_info infos[] = {
#define SLIM_ARGUMENT_KIND(kind, type_name, element_name, element_size, name_hash) \
  {#kind, type_name, element_name, element_size, name_hash, mask_of(SLIM_##kind)},
#include "ai/slim/build/slim_argument_kinds.inc"
#undef SLIM_ARGUMENT_KIND
};
// Checks the count but not the order: infos is indexed by kind, so its list has to follow the
// enum.
static_assert(sizeof(infos) / sizeof(infos[0]) == slim_argument_kind_count);

}  // namespace

const slim_argument_kind_info& slim_argument_kind_info_of(slim_argument_kind kind) {
  // A kind at or past the count gets the first entry.
  return infos[kind < slim_argument_kind_count ? kind : 0];
}

const slim_argument_row* slim_argument_rows() { return rows; }

int32_t slim_argument_kind_from_name(const char* name) {
  if (name == nullptr) return -1;
  for (uint32_t i = 0; i < slim_argument_kind_count; ++i)
    if (std::strcmp(infos[i].name, name) == 0) return static_cast<int32_t>(i);
  return -1;
}

uint32_t arg_kind_mask(const char* kind_name) {
  int32_t kind = slim_argument_kind_from_name(kind_name);
  return kind < 0 ? 0 : infos[kind].accepted_mask;
}

bool literal_accepts_kind(const parse_value& value, int32_t row_kind) {
  // An exact match skips the range checks below, so a SLIM_INT8 value of 200 passes.
  if (value.kind == row_kind) return true;
  const int32_t as_signed = static_cast<int32_t>(value.data);
  switch (row_kind) {
    case SLIM_INT:
      return value.kind == SLIM_ENUM || (value.kind == SLIM_UINT && value.data <= 0x7FFFFFFFu);
    case SLIM_INT8:
      if (value.kind == SLIM_INT || value.kind == SLIM_ENUM) return as_signed >= -128 && as_signed <= 127;
      return value.kind == SLIM_UINT && value.data < 128;
    case SLIM_UINT:
      // An enum passes even when negative; a plain integer has to be zero or more.
      return value.kind == SLIM_ENUM || (value.kind == SLIM_INT && as_signed >= 0);
    default:
      return false;
  }
}
