/*
 * Compiles condition text to byte code in one left-to-right pass, then walks the finished bytes
 * again to fill in skip distances, since a distance depends on bytes that come later. The second
 * half prepares a machine from its null-terminated member array: one function links members to
 * their entries, the other compiles rule conditions state by state. Those compilations meet in a
 * sense list that grows as conditions name new senses, so a sense's number depends on the order in
 * which rules are compiled. A condition that fails still yields a rule, one with constant false
 * code.
 */
#include <cstring>
#include <string>

#include "ai/slim/runtime/rule_code.h"
#include "core/debug/debug.h"

namespace slim {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n'; }
bool ends_operand(char c) { return c == '\0' || is_space(c) || std::strchr("()!&|", c) != nullptr; }

// Pending operator of a level.
enum pending : uint8_t { op_none, op_not, op_and, op_and_not, op_or, op_or_not };

// Reserves the two distance bytes. A zero left after linking means there is nothing to skip, as
// for the last term of "a & b".
void emit_skip_placeholder(std::vector<uint8_t>& code) {
  code.push_back(0);
  code.push_back(0);
}

// The step over one instruction while scanning for a skip's end.
uint32_t instruction_length(uint8_t op) {
  if (op == rule_op_not) return 2;
  if (op >= rule_op_and && op <= rule_op_or_not) return 4;
  if (op >= rule_op_open_and && op <= rule_op_open_or_not) return 3;
  return 1;
}

bool is_and_kind(uint8_t op) {
  return op == rule_op_and || op == rule_op_and_not || op == rule_op_open_and || op == rule_op_open_and_not;
}

// Where a skip taken at the end of the instruction at `at` lands, counted
// from that end.
uint32_t skip_distance(const std::vector<uint8_t>& code, uint32_t at) {
  const uint8_t op = code[at];
  const uint32_t start = at + instruction_length(op);
  const bool and_kind = is_and_kind(op);
  // A group's own opening counts as one level, so the scan passes its matching close. In "a & (b |
  // c)" the scan starts at offset 4, the close brings depth back to 0 at offset 9, and the
  // distance is 6.
  int depth = op >= rule_op_open_and ? 1 : 0;
  uint32_t p = start;
  while (p < code.size()) {
    const uint8_t b = code[p];
    if (b >= rule_op_close) {
      // The enclosing group's close is not skipped: it must run to take the saved value off the
      // evaluator's stack.
      if (--depth < 0) break;
      ++p;
      continue;
    }
    // A true or-term decides only its own term, so its skip stops before the next and. In "a | b |
    // c & d" the first or skips 4 bytes, over "| c", and lands on the and. This test comes before
    // the depth step so that an and-group also stops it.
    if (!and_kind && depth == 0 && is_and_kind(b)) break;
    if (b == rule_op_open || b == rule_op_open_not || (b >= rule_op_open_and && b <= rule_op_open_or_not)) ++depth;
    // Steps whole instructions, so distance bytes are never taken for opcodes.
    p += b >= rule_op_first ? instruction_length(b) : 1;
  }
  if (p > code.size()) p = static_cast<uint32_t>(code.size());
  return p - start;
}

void fail(std::vector<uint8_t>& code, const char* rule_name, const char* text, const char* why) {
  debug_printf("slim: rule \"%s\" condition \"%s\": %s; the rule never fires\n", rule_name, text, why);
  // Replaces whatever was emitted so far; a half-compiled condition must not run.
  code.assign(1, rule_op_false);
}

}  // namespace

void link_rule_code(std::vector<uint8_t>& code) {
  uint32_t p = 0;
  while (p < code.size()) {
    const uint8_t op = code[p];
    if (op < rule_op_first) {
      ++p;
      continue;
    }
    const uint32_t length = instruction_length(op);
    if (p + length > code.size()) break;
    if ((op >= rule_op_and && op <= rule_op_or_not) || (op >= rule_op_open_and && op <= rule_op_open_or_not)) {
      const uint32_t d = skip_distance(code, p) & 0xFFFF;
      // The distance is the last two bytes in both the 4-byte and the 3-byte form, high byte first
      // as run_rule_code reads it: 300 is stored as 0x01, 0x2C.
      code[p + length - 2] = static_cast<uint8_t>(d >> 8);
      code[p + length - 1] = static_cast<uint8_t>(d);
    }
    p += length;
  }
}

bool compile_sense_expression(const char* text, std::vector<uint8_t>& code, rule_sense_lookup lookup, void* context,
                              const char* rule_name) {
  code.clear();
  // Null text gives empty code, as blank text does, and run_rule_code answers false for it.
  if (text == nullptr) return true;
  // One pending operator per level, level 0 included. While a group is open, the slot of the level
  // outside it keeps the operator written before the '('.
  uint8_t modes[rule_max_depth + 1] = {};
  uint32_t level = 0;
  const char* p = text;
  while (*p != '\0') {
    const char c = *p;
    if (is_space(c)) {
      ++p;
      continue;
    }
    uint8_t& mode = modes[level];
    switch (c) {
      case '!':
        if (mode == op_none) mode = op_not;
        else if (mode == op_and) mode = op_and_not;
        else if (mode == op_or) mode = op_or_not;
        ++p;
        continue;
      case '&':
        // The first operator written wins: "a & | b" compiles as "a & b".
        if (mode == op_none) mode = op_and;
        ++p;
        continue;
      case '|':
        if (mode == op_none) mode = op_or;
        ++p;
        continue;
      case '(':
        if (level == rule_max_depth) {
          fail(code, rule_name, text, "groups nest more than 99 deep");
          return false;
        }
        // The order of the pending values matches the open opcodes, and the close opcodes below:
        // op_and is 2, giving 0xF4 + 2 = 0xF6 here and 0xFA + 2 = 0xFC at the close. Reordering
        // either enum breaks this.
        code.push_back(static_cast<uint8_t>(rule_op_open + mode));
        if (mode >= op_and) emit_skip_placeholder(code);
        ++level;
        // The slot may still hold an operator left dangling by an earlier group, as in "(a &) |
        // (b)".
        modes[level] = op_none;
        ++p;
        continue;
      case ')':
        if (level == 0) {
          fail(code, rule_name, text, "')' closes no group");
          return false;
        }
        // Stepping out first makes modes[level] the operator that stood before the group, not one
        // pending inside it.
        --level;
        code.push_back(static_cast<uint8_t>(rule_op_close + modes[level]));
        modes[level] = op_none;
        ++p;
        continue;
      default: break;
    }
    const char* start = p;
    while (!ends_operand(*p)) ++p;
    uint32_t n = 0;
    // A number of 233 (0xE9) or more would be read back as an opcode, so it is refused even when
    // the lookup accepts it.
    if (lookup == nullptr || !lookup(context, start, static_cast<uint32_t>(p - start), &n) || n >= rule_max_senses) {
      const std::string name(start, p);
      const std::string why = "no sense \"" + name + "\" in the machine, or more than 233 senses in its list";
      fail(code, rule_name, text, why.c_str());
      return false;
    }
    static constexpr uint8_t first_ops[] = {0, rule_op_not, rule_op_and, rule_op_and_not, rule_op_or, rule_op_or_not};
    // Without a pending operator the bare sense number is the whole instruction and its value
    // replaces the running one.
    if (mode != op_none) code.push_back(first_ops[mode]);
    code.push_back(static_cast<uint8_t>(n));
    if (mode >= op_and) emit_skip_placeholder(code);
    mode = op_none;
  }
  // Groups left open at the end of the text are closed here, innermost first, so "(a" compiles
  // like "(a)".
  while (level > 0) {
    --level;
    code.push_back(static_cast<uint8_t>(rule_op_close + modes[level]));
  }
  link_rule_code(code);
  return true;
}

namespace {

// Names a sense through a compiled record's list: by hash in the list, else
// the first sense of the machine's run of senses with that hash, appended.
bool list_lookup(void* context, const char* name, uint32_t length, uint32_t* number) {
  slim_sense_list& list = *static_cast<slim_sense_list*>(context);
  const std::string text(name, length);
  const uint32_t hash = compute_string_hash(text.c_str());
  // Names are matched by hash alone. Searching the list before the size test lets a full list
  // still resolve senses it already holds.
  for (uint32_t i = 0; i < list.senses.size(); ++i)
    if (list.senses[i]->name_hash.value == hash) {
      *number = i;
      return true;
    }
  if (list.senses.size() >= rule_max_senses) return false;
  for (slim_base* const* m = list.first_sense; m != nullptr && *m != nullptr && (*m)->kind_code == SLIM_KIND_SENSE; ++m)
    if ((*m)->name_hash.value == hash) {
      *number = list.size();
      list.senses.push_back(static_cast<slim_sense*>(*m));
      return true;
    }
  return false;
}

}  // namespace

bool compile_sense_expression(slim_compiled_rule& record) {
  const mString text = record.rule->get_condition_text();
  const bool compiled =
      compile_sense_expression(text.c_str(), record.code, list_lookup, record.senses, record.rule->name.c_str());
  // Runs after a failure too, so the program is decoded from the constant false and not left from
  // earlier code.
  decode_rule_code(record.code.data(), static_cast<uint32_t>(record.code.size()), record.program);
  return compiled;
}

namespace {

bool is_kind(slim_base* const* entry, uint32_t kind) { return *entry != nullptr && (*entry)->kind_code == kind; }

// The entry after `entry` that continues a chain of `kind`: the next entry
// when it is one, else the first entry after a run of `skipped` when that
// is one; null when the chain ends.
slim_base** next_in_chain(slim_base** entry, uint32_t kind, uint32_t skipped) {
  slim_base** next = entry + 1;
  if (is_kind(next, kind)) return next;
  if (!is_kind(next, skipped)) return nullptr;
  while (is_kind(next, skipped)) ++next;
  return is_kind(next, kind) ? next : nullptr;
}

// Without a match this returns the entry of the terminating null, which is why callers test the
// entry before walking on. first_rule then equals the number of members.
slim_base** first_of(slim_base** members, uint32_t kind) {
  slim_base** m = members;
  while (*m != nullptr && (*m)->kind_code != kind) ++m;
  return m;
}

}  // namespace

void index_machine_members(slim_machine& machine) {
  slim_base** members = machine.members;
  if (members == nullptr) return;
  // Rules: the chain from the first rule, over the runs of commands each
  // rule owns.
  slim_base** rule = first_of(members, SLIM_KIND_RULE);
  machine.first_rule = static_cast<uint32_t>(rule - members);
  for (slim_base** r = *rule != nullptr ? rule : nullptr; r != nullptr; r = next_in_chain(r, SLIM_KIND_RULE, SLIM_KIND_COMMAND))
    static_cast<slim_rule*>(*r)->members = r;
  // States: each with the commands right behind it, by their phases. A
  // state a machine linked before keeps the lists it has.
  slim_base** state = first_of(members, SLIM_KIND_STATE);
  for (slim_base** s = *state != nullptr ? state : nullptr; s != nullptr;
       s = next_in_chain(s, SLIM_KIND_STATE, SLIM_KIND_COMMAND)) {
    auto* st = static_cast<slim_state*>(*s);
    // Linking again would append the same commands a second time.
    if (st->members != nullptr) continue;
    st->members = s;
    for_each_member(s, SLIM_KIND_COMMAND, [&](slim_base* b) {
      auto* command = static_cast<slim_command*>(b);
      // Phases are tested as separate bits, so one command can land in several vectors.
      if (command->phases & SLIM_PHASE_ENTER) st->enter_commands.push_back(command);
      if (command->phases & SLIM_PHASE_UPDATE) st->update_commands.push_back(command);
      if (command->phases & SLIM_PHASE_EXIT) st->exit_commands.push_back(command);
    });
  }
  // Metastates: each followed by the states it covers.
  slim_base** meta = first_of(members, SLIM_KIND_METASTATE);
  for (slim_base** m = *meta != nullptr ? meta : nullptr; m != nullptr;
       m = next_in_chain(m, SLIM_KIND_METASTATE, SLIM_KIND_STATE)) {
    auto* ms = static_cast<slim_metastate*>(*m);
    if (ms->members == nullptr) ms->members = m;
  }
}

void index_machine_rules(slim_machine& machine) {
  slim_base** members = machine.members;
  if (members == nullptr) return;
  slim_base** first_sense = nullptr;
  uint32_t sense_count = 0;
  for (slim_base** m = members; *m != nullptr; ++m) {
    if ((*m)->kind_code != SLIM_KIND_SENSE) {
      if (first_sense != nullptr) break;
      continue;
    }
    if (first_sense == nullptr) first_sense = m;
    ++sense_count;
  }
  // With at most 232 senses one list can hold them all and the states share it. From 233 on, each
  // state gets its own list, so that one state's conditions do not use up another's numbers.
  const bool shared = sense_count < rule_max_senses;
  auto new_list = [&]() {
    auto* list = new slim_sense_list();
    list->first_sense = first_sense;
    machine.owned_lists.push_back(list);
    return list;
  };
  if (shared) machine.sense_list = new_list();
  machine.max_senses = 0;
  // Visits all members, not the chain index_machine_members follows, so a state outside that chain
  // gets its rules too.
  for (slim_base** s = members; *s != nullptr; ++s) {
    if ((*s)->kind_code != SLIM_KIND_STATE) continue;
    auto* state = static_cast<slim_state*>(*s);
    slim_state_rules& links = state->links_for(&machine);
    // A state listed twice in one machine is indexed once.
    if (links.sense_list != nullptr) continue;
    links.sense_list = shared ? machine.sense_list : new_list();
    for (slim_base** r = members; *r != nullptr; ++r) {
      if ((*r)->kind_code != SLIM_KIND_RULE) continue;
      auto* rule = static_cast<slim_rule*>(*r);
      if (rule->from_state == nullptr || !rule->from_state->applies_to(state, &machine)) continue;
      // A rule is left out for states its target already covers: if from_state applies to A and B
      // and to_state to A, only B gets it.
      if (rule->to_state != nullptr && rule->to_state->applies_to(state, &machine)) continue;
      auto* compiled = new slim_compiled_rule();
      compiled->senses = links.sense_list;
      compiled->rule = rule;
      // The record's senses and rule must be set before this call, which reads both.
      compile_sense_expression(*compiled);
      machine.owned_rules.push_back(compiled);
      links.rules.push_back(compiled);
    }
    // Measured after the state's rules are compiled, because compiling is what fills the list.
    if (links.sense_list->size() > machine.max_senses) machine.max_senses = links.sense_list->size();
  }
}

}  // namespace slim
