#pragma once
// Small operations that several natives of the library share: they need
// nothing above the script machine, so they live beside it where every
// native body can call them.

#include <cstdint>
#include <span>

#include "core/strings/mstring.h"
#include "resources/path_graph_edge.h"

struct script_ref_item;

// The path graph edge and the node across it (path_graph_edge_other_node)
// come with the path graph resource's own record.

// An entity name id from a name text: "BASE*" takes the next unused id of
// the id family BASE (added when new), so each call gives another id; any
// other text gives its string_hash. Null or "" gives the hash of "".
uint32_t entity_name_id_from_text(const char* text);

// The bare texture name of a file path: the part after the last '\' or
// '/', up to its first '.', at most 254 characters, upper-cased.
mString texture_base_name(const char* path);

// The text id of the separator between seconds and thousandths in a clock.
inline constexpr int32_t clock_separator_text_index = 258;

// The one formatter of script texts: fills a format with 4-byte script
// values, taken in order. "%%" a percent sign; "%T" the next value as
// seconds "mm:ss<separator>thousandths" ("--:--<separator>---" unless above
// 0); "%t" seconds as "mm:ss" ("--:--" unless above 0); "%d" the next value
// truncated to a whole number (as the script machine converts); "%f" the next value with three decimals; any
// other character after '%' gives nothing and takes no value. A directive
// past the last value reads 0. The second form takes the separator from the
// current language's table (empty without one).
mString format_script_text(const char* format, std::span<const uint32_t> values, const char* separator);
mString format_script_text(const char* format, std::span<const uint32_t> values);
// The objectives' form: only "%d" and "%f" are conversions, each showing
// the one value; "%%" is a percent sign, a percent sign ending the text is
// dropped and any other "%c" is kept as it stands.
mString format_script_text_objective(const char* format, float value);
// The mission text's form: "%%", "%d" and "%f" as above, "%s" the
// localised text whose id is the next value (the empty text for an id the
// table lacks); "%T", "%t" and any other "%c" give nothing and take no
// value.
mString format_script_text_mission(const char* format, std::span<const uint32_t> values);
// The same over a script array: each element's first word is a value. No
// array, or an empty one, leaves the format as it is.
mString format_script_text_with_args(const char* format, const script_ref_item* array);
// The localised text of a text id (the empty text outside the table or
// without one) formatted with the values.
mString format_script_text_by_id(int32_t text_id, std::span<const uint32_t> values);

// Alignment points a deed of this type is worth: 0, 1, 2, 3, 4 give 2, 5,
// 10, 15, 200; any other 0.
float alignment_points_by_type(int32_t type);

// The order of the handle-array sorts: the words compared unsigned.
inline bool script_word_before_unsigned(uint32_t a, uint32_t b) { return a < b; }

// The object behind a script's generic event callback: three words the
// callback fills in when it is added, and the owner word the script passed.
struct generic_event_callback {
  uint32_t words[3];
  uint32_t owner;
  explicit generic_event_callback(uint32_t owner_word) : words{0, 0, 0}, owner(owner_word) {}
};
static_assert(sizeof(generic_event_callback) == 16);
