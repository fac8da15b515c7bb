#pragma once
// A small boolean expression over the game's progress: a quest's state, a
// script game variable, the act, the mission manager's three condition
// counters and the hero's dvx meter. Neighbourhood sets, spawn tables, quest
// giver locations and quest-list entries carry one as a tree of 32-byte
// nodes inside their loaded data; a subject given by name is resolved on its
// first test and the answer is kept in the node, so later tests only read.
//
// A tree reads as: alternative 1 (with its required child tree) or
// alternative 2 (with its child tree) or ... A missing tree is "holds" by
// its owners' rule; evaluate itself always takes a node.

#include <cstddef>
#include <cstdint>

#include "core/strings/mstring.h"

struct mash_info;

// Subject kinds: the low 16 bits of kind_op.
enum state_condition_kind : uint32_t {
  condition_kind_none = 0,
  condition_kind_unresolved_name = 1,  // becomes one of the four below on its first test
  condition_kind_variable = 2,         // a float script variable (game file, then shared file)
  condition_kind_dvx = 3,              // game meter 1, truncated to a whole number
  condition_kind_hood1 = 4,            // the mission manager's condition counters
  condition_kind_hood2 = 5,
  condition_kind_hood3 = 6,
  condition_kind_act = 7,              // the current act plus 1
  condition_kind_quest_completed = 8,  // quest in state 16
  condition_kind_quest_finished = 9,   // "Finished <quest>": state 8 or 16
  condition_kind_quest_activated = 10, // "Activated <quest>": state 4
};

// Comparison operators: the high 16 bits of kind_op, exactly one of these
// or none (any other pattern always passes).
inline constexpr uint32_t condition_op_greater = 0x80000000u;        // ">"
inline constexpr uint32_t condition_op_greater_equal = 0x40000000u;  // ">="
inline constexpr uint32_t condition_op_less = 0x20000000u;           // "<"
inline constexpr uint32_t condition_op_less_equal = 0x10000000u;     // "<="
inline constexpr uint32_t condition_op_equal = 0x08000000u;          // "="
inline constexpr uint32_t condition_op_not_equal = 0x04000000u;      // "!="
inline constexpr uint32_t condition_op_non_zero = 0x02000000u;       // "" (the value is ignored)
inline constexpr uint32_t condition_op_zero = 0x01000000u;           // "!" (the value is ignored)
inline constexpr uint32_t condition_kind_mask = 0x0000ffffu;
// In a variable's ref: the offset is into the master shared variable file
// (clear: the master game variable file).
inline constexpr uint32_t condition_ref_shared_file = 0x80000000u;
// Deepest nesting (alternatives and children together) a loaded tree may
// have; a deeper one is refused rather than walked on the stack.
inline constexpr uint32_t condition_max_depth = 1024;
inline constexpr uint32_t condition_op_mask = 0xffff0000u;

// The authoring form a condition is built from at run time: three texts and
// two links (null texts read as empty).
struct condition_source {
  const char* subject;
  const char* value_text;
  const char* op_text;
  const condition_source* alternative;  // becomes or_next
  const condition_source* child;        // becomes and_child
};

struct state_condition {
  uint32_t kind_op;  // 0: no test of its own (passes)
  float value;       // the comparand
  // The resolved subject: a quest index (quest kinds; -1 when the name
  // missed), or, for a variable, its byte offset in the variable file that
  // held it plus one (0: not found), with condition_ref_shared_file set when
  // that was the shared file. An offset rather than an address, so that a
  // reloaded variable file never leaves a node pointing at freed bytes: each
  // read checks the offset against the file loaded now.
  uint32_t ref;
  mString name;  // the subject text while the kind is 1
  state_condition* or_next;
  state_condition* and_child;

  // The whole tree from this node: the first alternative that holds answers
  // true; later alternatives are neither tested nor resolved.
  bool evaluate();
  // This node's own test, resolving its name on first use. While no quest
  // is loaded a name is left unresolved (and reads 0) unless it is found as
  // a variable, so a quest named before the quest table fills still
  // resolves once it does; likewise a name is only taken as a missing
  // variable once both master variable files are loaded.
  bool test();

  // Fixes up the name where it lies and reads the optional alternative and
  // child (a 0xAF marker, then the node at the next 4-byte boundary, its
  // whole subtree laid out the same way). False when the data ends early.
  bool unmash(mash_info& info, void* owner, uint32_t section);
  // After a successful unmash: counts each live subject string.
  void count_strings();
  // Destroys every name of the tree and clears every link (nodes that lie
  // in loaded data are never freed one by one).
  void release();

  // Fills this node from an authoring record; null gives the empty node,
  // which always holds. Alternatives and children become heap nodes owned
  // by this node (free_built frees them).
  void build(const condition_source* source);
  void free_built();
};
static_assert(sizeof(state_condition) == 32);
static_assert(offsetof(state_condition, kind_op) == 0);
static_assert(offsetof(state_condition, value) == 4);
static_assert(offsetof(state_condition, ref) == 8);
static_assert(offsetof(state_condition, name) == 12);
static_assert(offsetof(state_condition, or_next) == 24);
static_assert(offsetof(state_condition, and_child) == 28);

// The kind_op word of an authoring record.
uint32_t parse_condition_code(const condition_source& source);

// Reads an owner's optional condition: a marker byte, then (0xAF) the tree
// at the next 4-byte boundary. *out is the tree in place or null. False
// when the data ends early.
bool unmash_optional_condition(mash_info& info, void* owner, uint32_t section, state_condition** out);
