/*
 * Tests, loads and builds trees of progress conditions. A tree comes either from loaded data,
 * where unmash fixes up nodes in place, or from an authoring record, where build allocates the
 * linked nodes on the heap; the first kind ends with release, the second with free_built. evaluate
 * walks the tree and test judges one node: it reads the subject as a float from the quest, script
 * or mission manager and compares it with the node's value. A subject given by name is looked up
 * during test, which rewrites the node's kind and ref once the answer is final, so testing can
 * modify the tree.
 */
#include "world/peds/spawn_tables/tables/state_condition.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/debug/debug.h"
#include "resources/mash/mash_info.h"
#include "script/script_manager.h"
#include "script/vm/instances/script_var_container.h"
#include "world/missions/mission_manager.h"
#include "world/missions/quests/quest_manager.h"

namespace {

// The lengths 9 and 10 are written out again in resolve_and_read, for the match and for skipping
// the prefix, so text and numbers must change together.
constexpr char finished_prefix[] = "Finished ";    // 9 characters
constexpr char activated_prefix[] = "Activated ";  // 10 characters

uint32_t kind_of(uint32_t kind_op) { return kind_op & condition_kind_mask; }

// A manager whose table is still empty counts as not loaded, which keeps names pending instead of
// recording a miss.
bool quests_loaded() { return g_quest_manager != nullptr && !g_quest_manager->quests.empty(); }

bool variable_files_loaded() { return g_script_manager != nullptr && g_script_manager->master_vars_loaded(); }

float quest_value(uint32_t kind, uint32_t ref) {
  if (g_quest_manager == nullptr) return 0.0f;
  // An index outside the table (-1 for a name that missed) reads state 0.
  const uint32_t state = g_quest_manager->quest_progress(static_cast<int32_t>(ref));
  switch (kind) {
    case condition_kind_quest_completed:
      return state == quest_manager::quest_completed ? 1.0f : 0.0f;
    case condition_kind_quest_finished:
      return state == quest_manager::quest_awaiting_turn_in || state == quest_manager::quest_completed ? 1.0f : 0.0f;
    case condition_kind_quest_activated:
      return state == quest_manager::quest_active ? 1.0f : 0.0f;
    default:
      return 0.0f;
  }
}

// The float at a variable's ref, checked against the file loaded now: a file
// that went, or a smaller one loaded in its place, reads 0.
float variable_value(uint32_t ref) {
  // Undoes the packing of find_variable_ref: 0x8000000D is the shared file at offset 13 - 1 = 12,
  // which needs at least 16 bytes of data.
  const uint32_t offset_plus_one = ref & ~condition_ref_shared_file;
  if (offset_plus_one == 0 || g_script_manager == nullptr) return 0.0f;
  const uint32_t offset = offset_plus_one - 1;
  const script_var_container* file =
      (ref & condition_ref_shared_file) != 0 ? g_script_manager->shared_vars : g_script_manager->game_vars;
  // The offset is compared with the size first so that the unsigned subtraction cannot wrap.
  if (file == nullptr || file->data == nullptr || offset > file->data_size || file->data_size - offset < 4)
    return 0.0f;
  float v;
  // Copied bytewise because nothing here guarantees that the offset is aligned for a float.
  std::memcpy(&v, file->data + offset, sizeof v);
  return v;
}

// The ref of a variable by name (game file first), 0 when neither file has
// it.
uint32_t find_variable_ref(const char* name) {
  if (g_script_manager == nullptr) return 0;
  const script_var_container* files[2] = {g_script_manager->game_vars, g_script_manager->shared_vars};
  for (uint32_t f = 0; f < 2; ++f) {
    const script_var_container* file = files[f];
    if (file == nullptr || file->data == nullptr) continue;
    const uint8_t* at = file->find_address(name);
    if (at == nullptr) continue;
    // The loader checked each variable to lie inside its file's data; a
    // record that does not is treated as missing rather than trusted.
    if (at < file->data || static_cast<uint32_t>(at - file->data) + 4u > file->data_size) continue;
    const uint32_t offset = static_cast<uint32_t>(at - file->data);
    // The top bit marks the shared file, so an offset plus one that reaches it cannot be stored
    // and the search moves on to the next file.
    if (offset + 1u >= condition_ref_shared_file) continue;
    return (offset + 1u) | (f == 1 ? condition_ref_shared_file : 0u);
  }
  return 0;
}

// The value of a kind-1 node, resolving it in place when the answer is
// final.
float resolve_and_read(state_condition& node) {
  const uint32_t op = node.kind_op & condition_op_mask;
  const char* name = node.name.c_str();
  const bool have_quests = quests_loaded();

  const bool finished = std::strncmp(name, finished_prefix, 9) == 0;
  const bool activated = !finished && std::strncmp(name, activated_prefix, 10) == 0;
  if (finished || activated) {
    // Without a quest table the miss says nothing yet: ask again next time.
    if (!have_quests) return 0.0f;
    const uint32_t kind = finished ? condition_kind_quest_finished : condition_kind_quest_activated;
    // "Finished X" looks up "X". A miss gives -1 and is kept for good: with the quest table
    // loaded, a prefixed name is never tried as a variable.
    node.ref = static_cast<uint32_t>(g_quest_manager->find_quest_index(name + (finished ? 9 : 10)));
    node.kind_op = op | kind;
    return quest_value(kind, node.ref);
  }

  // A quest wins over a variable of the same name, but only if the table is loaded at this first
  // test; otherwise a variable found below settles the node permanently.
  if (have_quests) {
    const int32_t index = g_quest_manager->find_quest_index(name);
    if (index >= 0) {
      node.ref = static_cast<uint32_t>(index);
      node.kind_op = op | condition_kind_quest_completed;
      return quest_value(condition_kind_quest_completed, node.ref);
    }
  }

  const uint32_t ref = find_variable_ref(name);
  // A miss is kept only once every place the name could be is loaded.
  if (ref == 0 && !(have_quests && variable_files_loaded())) return 0.0f;
  // A ref of 0 stored here is final too: the node reads 0 from now on, even if a file loaded later
  // has the variable.
  node.ref = ref;
  node.kind_op = op | condition_kind_variable;
  return variable_value(ref);
}

// Both floats widen to double exactly, so the result is that of comparing the floats. An op of 0
// or an unknown pattern passes.
bool compare(uint32_t op, float subject, float comparand) {
  const double v = subject, c = comparand;
  switch (op) {
    case condition_op_greater:
      return v > c;
    case condition_op_greater_equal:
      return v >= c;
    case condition_op_less:
      return v < c;
    case condition_op_less_equal:
      return v <= c;
    case condition_op_equal:
      return v == c;
    case condition_op_not_equal:
      return v != c;
    case condition_op_non_zero:
      return v != 0.0;
    case condition_op_zero:
      return v == 0.0;
    default:
      return true;
  }
}

// Reads depth first in the order of the data: name, alternative with its whole subtree, then child
// with its own. Swapping the two links would misread every tree that has either.
bool unmash_node(state_condition* node, mash_info& info, uint32_t section, uint32_t depth) {
  // Links first, so a walk that stops early leaves no link to stale bytes.
  node->or_next = nullptr;
  node->and_child = nullptr;
  node->name.unmash(info, node, section);
  state_condition** links[2] = {&node->or_next, &node->and_child};
  for (state_condition** link : links) {
    if (!info.ok()) return false;
    if (!info.read_presence()) continue;
    // The top node has depth 0, so the deepest one accepted has depth 1023, a chain of 1024 nodes.
    if (depth + 1 >= condition_max_depth) {  // the next node would be one too deep
      debug_printf("state_condition: a condition tree nests deeper than %u nodes; refused\n",
                   condition_max_depth);
      info.fault = mash_fault_bad_count;
      return false;
    }
    auto* next = reinterpret_cast<state_condition*>(info.take(section, 4, sizeof(state_condition)));
    if (next == nullptr) return false;
    *link = next;
    if (!unmash_node(next, info, section, depth + 1)) return false;
  }
  return info.ok();
}

}  // namespace

bool state_condition::evaluate() {
  // Alternatives are walked in a loop and children by recursion. A with child B and alternative C
  // reads as (A and B) or C; an alternative of B belongs inside the brackets.
  for (state_condition* node = this; node != nullptr; node = node->or_next)
    if (node->test() && (node->and_child == nullptr || node->and_child->evaluate())) return true;
  return false;
}

bool state_condition::test() {
  if (kind_op == 0) return true;
  float v = 0.0f;
  switch (kind_of(kind_op)) {
    case condition_kind_unresolved_name:
      v = resolve_and_read(*this);
      break;
    case condition_kind_variable:
      v = variable_value(ref);
      break;
    case condition_kind_dvx:
      // A meter of 2.9 reads as 2, so "=" against 2 holds.
      v = g_mission_manager != nullptr ? std::trunc(g_mission_manager->get_meter_one_value()) : 0.0f;
      break;
    case condition_kind_hood1:
    case condition_kind_hood2:
    case condition_kind_hood3:
      // The three kinds are consecutive, so the subtraction gives counter 0, 1 or 2.
      v = g_mission_manager != nullptr
              ? static_cast<float>(g_mission_manager->get_condition_counter(kind_of(kind_op) - condition_kind_hood1))
              : 0.0f;
      break;
    case condition_kind_act:
      // Without a mission manager this reads 1, the same as act index 0.
      v = g_mission_manager != nullptr ? static_cast<float>(g_mission_manager->get_current_act()) + 1.0f : 1.0f;
      break;
    case condition_kind_quest_completed:
    case condition_kind_quest_finished:
    case condition_kind_quest_activated:
      v = quest_value(kind_of(kind_op), ref);
      break;
    default:
      break;
  }
  return compare(kind_op & condition_op_mask, v, value);
}

// The owner is not used: each name is fixed up with its own node as owner.
bool state_condition::unmash(mash_info& info, void* owner, uint32_t section) {
  return unmash_node(this, info, section, 0);
}

void state_condition::count_strings() {
  for (state_condition* node = this; node != nullptr; node = node->or_next) {
    node->name.count_instance();
    if (node->and_child != nullptr) node->and_child->count_strings();
  }
}

void state_condition::release() {
  state_condition* node = this;
  while (node != nullptr) {
    node->name.finalize();
    if (node->and_child != nullptr) node->and_child->release();
    // The link must be read before it is cleared, or the remaining alternatives would be skipped.
    state_condition* next = node->or_next;
    node->or_next = nullptr;
    node->and_child = nullptr;
    node = next;
  }
}

// ">=" with "act" gives 0x40000007. An unrecognised operator leaves the op bits 0, which always
// passes, while a null one reads as "" and tests for non-zero. Matches are exact, so "Act" is
// taken as a name.
uint32_t parse_condition_code(const condition_source& source) {
  const char* op_text = source.op_text != nullptr ? source.op_text : "";
  uint32_t op = 0;
  static const struct {
    const char* text;
    uint32_t code;
  } ops[] = {
      {">", condition_op_greater},   {">=", condition_op_greater_equal}, {"<", condition_op_less},
      {"<=", condition_op_less_equal}, {"=", condition_op_equal},        {"!=", condition_op_not_equal},
      {"!", condition_op_zero},      {"", condition_op_non_zero},
  };
  for (const auto& o : ops)
    if (std::strcmp(op_text, o.text) == 0) op = o.code;

  const char* subject = source.subject != nullptr ? source.subject : "";
  uint32_t kind = condition_kind_unresolved_name;
  static const struct {
    const char* text;
    uint32_t kind;
  } subjects[] = {
      {"dvx", condition_kind_dvx},     {"hood1", condition_kind_hood1}, {"hood2", condition_kind_hood2},
      {"hood3", condition_kind_hood3}, {"act", condition_kind_act},
  };
  for (const auto& s : subjects)
    if (std::strcmp(subject, s.text) == 0) kind = s.kind;
  return op | kind;
}

void state_condition::build(const condition_source* source) {
  kind_op = 0;
  value = 0.0f;
  ref = 0;
  // The links are overwritten, not freed, so a node that already holds a built tree needs
  // free_built first.
  name.clear();
  or_next = nullptr;
  and_child = nullptr;
  if (source == nullptr) return;
  kind_op = parse_condition_code(*source);
  const uint32_t op = kind_op & condition_op_mask;
  if (op != condition_op_non_zero && op != condition_op_zero)
    value = static_cast<float>(std::strtod(source->value_text != nullptr ? source->value_text : "", nullptr));
  if (kind_of(kind_op) == condition_kind_unresolved_name) name = source->subject != nullptr ? source->subject : "";
  if (source->alternative != nullptr) {
    or_next = new state_condition;
    or_next->build(source->alternative);
  }
  if (source->child != nullptr) {
    and_child = new state_condition;
    and_child->build(source->child);
  }
}

// Only for links made by build, since each is deleted; the top node itself stays with its owner.
void state_condition::free_built() {
  for (state_condition** link : {&or_next, &and_child}) {
    if (*link == nullptr) continue;
    (*link)->free_built();
    delete *link;
    *link = nullptr;
  }
  name.clear();
}

// An absent condition succeeds with a null *out. The pointer is set only after the whole tree has
// been read, so a failure also leaves it null.
bool unmash_optional_condition(mash_info& info, void* owner, uint32_t section, state_condition** out) {
  *out = nullptr;
  if (!info.read_presence()) return info.ok();
  auto* top = reinterpret_cast<state_condition*>(info.take(section, 4, sizeof(state_condition)));
  if (top == nullptr) return false;
  if (!top->unmash(info, owner, section)) return false;
  *out = top;
  return true;
}
