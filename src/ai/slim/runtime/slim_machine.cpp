/*
 * Implements the machine objects and the path by which a rule is tested and a state's commands
 * run. A compiled rule runs its decoded program or its bytes, and either asks the sense list for
 * values, which the runner's cache keeps for one generation. States and metastates decide whether
 * a rule applies to a state, and they find their commands or states by walking the member list
 * behind their own entry. What changes while running lives in the runner passed in, so these
 * methods are const apart from construction and linking.
 */
#include "ai/slim/runtime/slim_machine.h"

#include "ai/slim/runtime/rule_code.h"
#include "ai/slim/runtime/slim_machine_runner.h"

namespace slim {

slim_base::slim_base(uint32_t kind, const mString& object_name)
    : kind_code(kind), name(object_name), name_hash(compute_string_hash(object_name.c_str())) {}

slim_base::~slim_base() = default;

const char* slim_base::get_class_name() const { return "slim::slim_base::cname"; }

slim_sense::slim_sense(const mString& sense_name, uint32_t type) : slim_base(SLIM_KIND_SENSE, sense_name), sense_type(type) {}

const char* slim_sense::get_class_name() const { return "slim::slim_sense::cname"; }

bool slim_sense::debug_dump(int) const { return true; }

// The behaviour debugger's hook: nothing listens, and its reports change no
// behaviour.
void slim_sense::debug_report(uint32_t, uint32_t) const {}

void slim_sense::init() {}

slim_command::slim_command(const mString& command_name, uint32_t phase_mask, uint32_t flags)
    : slim_base(SLIM_KIND_COMMAND, command_name), phases(phase_mask), command_flags(flags) {}

void slim_command::execute(slim_generic_controller*, float, uint32_t) const {}

void slim_command::on_state_exit(slim_generic_controller*) const {}

slim_from_state::slim_from_state(uint32_t kind, const mString& state_name) : slim_base(kind, state_name) {}

const char* slim_from_state::get_class_name() const { return "slim::slim_from_state::cname"; }

bool slim_from_state::applies_to(const slim_state* state, const slim_machine*) const { return state == this; }

// The two options pack into bits: restore alone gives 1, force alone 2, both 3.
slim_state::slim_state(const mString& state_name, int32_t asg, bool restore_asg_on_exit, bool force_asg_request)
    : slim_from_state(SLIM_KIND_STATE, state_name),
      asg_type(asg),
      state_flags(static_cast<uint8_t>((restore_asg_on_exit ? 1 : 0) | (force_asg_request ? 2 : 0))) {}

const char* slim_state::get_class_name() const { return "slim::slim_state::cname"; }

const slim_state_rules& slim_state::rules_for(const slim_machine* machine) const {
  if (first_links.machine == machine) return first_links;
  for (const slim_state_rules& links : other_links)
    if (links.machine == machine) return links;
  // One shared empty set, so the returned reference outlives the call.
  static const slim_state_rules none;
  return none;
}

// The first machine to ask claims first_links, and later ones get an entry in other_links. Adding
// an entry may move the others, so a reference into other_links must not be held across a call for
// a new machine.
slim_state_rules& slim_state::links_for(const slim_machine* machine) {
  if (first_links.machine == machine) return first_links;
  if (first_links.machine == nullptr) {
    first_links.machine = machine;
    return first_links;
  }
  for (slim_state_rules& links : other_links)
    if (links.machine == machine) return links;
  other_links.push_back(slim_state_rules{machine, nullptr, {}});
  return other_links.back();
}

void slim_state::run_commands(slim_machine_runner& runner, float dt, uint32_t phase) const {
  // Enter, exit and all-phase runs pass the time spent in the state; other phases pass the
  // caller's dt.
  const float time =
      (phase == SLIM_PHASE_ENTER || phase == SLIM_PHASE_EXIT || phase == SLIM_PHASE_ALL) ? runner.time_in_state : dt;
  const std::vector<slim_command*>* list = nullptr;
  if (phase == SLIM_PHASE_ENTER) list = &enter_commands;
  else if (phase == SLIM_PHASE_UPDATE) list = &update_commands;
  else if (phase == SLIM_PHASE_EXIT) list = &exit_commands;
  if (list != nullptr) {
    for (slim_command* c : *list) c->execute(runner.controller(), time, phase);
    return;
  }
  // Phases without a list of their own filter the members by mask. The delayed phase, 0x27,
  // contains bits 1, 2 and 4, so it also runs a command whose mask is just 4.
  for_each_member(members, SLIM_KIND_COMMAND, [&](slim_base* b) {
    auto* c = static_cast<slim_command*>(b);
    if (phase == SLIM_PHASE_ALL || (c->phases & phase) != 0) c->execute(runner.controller(), time, phase);
  });
}

// Exit commands run first, then the runner is told, and last every member command gets its exit
// hook, whatever its phase mask.
void slim_state::exit(slim_machine_runner& runner) const {
  run_commands(runner, runner.time_in_state, SLIM_PHASE_EXIT);
  runner.on_state_exit(this);
  for_each_member(members, SLIM_KIND_COMMAND,
                  [&](slim_base* b) { static_cast<slim_command*>(b)->on_state_exit(runner.controller()); });
}

slim_metastate::slim_metastate(const mString& state_name, int8_t metastate_mode)
    : slim_from_state(SLIM_KIND_METASTATE, state_name), mode(metastate_mode) {}

const char* slim_metastate::get_class_name() const { return "slim::slim_metastate::cname"; }

// A null state matches in mode ALL alone. With s1 as the one member, INCLUDE accepts s1 and
// refuses s2, while EXCLUDE does the reverse. With no members, INCLUDE accepts nothing and EXCLUDE
// any non-null state.
bool slim_metastate::applies_to(const slim_state* state, const slim_machine* machine) const {
  if (mode == SLIM_METASTATE_ALL) return true;
  if (state == nullptr) return false;
  bool found = false;
  for_each_member(members, SLIM_KIND_STATE, [&](slim_base* b) {
    if (!found && static_cast<slim_state*>(b)->applies_to(state, machine)) found = true;
  });
  if (found) return mode == SLIM_METASTATE_INCLUDE;
  return mode != SLIM_METASTATE_INCLUDE;
}

slim_rule::slim_rule(const mString& rule_name, slim_from_state* from, slim_state* to, const mString& condition)
    : slim_base(SLIM_KIND_RULE, rule_name), from_state(from), to_state(to), condition_text(condition) {}

void slim_rule::set_condition_text(const mString& text) { condition_text = text; }

void slim_rule::run_commands(slim_machine_runner& runner, float dt) const {
  for_each_member(members, SLIM_KIND_COMMAND, [&](slim_base* b) {
    static_cast<slim_command*>(b)->execute(runner.controller(), dt, SLIM_PHASE_RULE);
  });
}

bool slim_sense_list::evaluate_cached(uint32_t n, slim_machine_runner& runner, float dt) const {
  if (n >= senses.size()) return false;
  // A cache sized for another machine (or none) must not be indexed past its
  // end: such a sense is computed without caching.
  if (n >= runner.cache_count || runner.cache_current == nullptr)
    return senses[n]->evaluate(runner.controller(), n, dt);
  // Two bytes per sense, the value and then the generation that wrote it: sense 3 uses bytes 6 and
  // 7. A differing generation makes the entry stale, so the cache need not be cleared between
  // generations.
  uint8_t* entry = runner.cache_current + 2 * n;
  if (entry[1] == runner.cache_generation) return entry[0] != 0;
  const bool result = senses[n]->evaluate(runner.controller(), n, dt);
  entry[0] = result ? 1 : 0;
  entry[1] = runner.cache_generation;
  return result;
}

// Compares hashes, not text; among equal hashes the lowest index wins. The size() returned for no
// match is a number evaluate_cached answers with false.
uint32_t slim_sense_list::find(const char* text) const {
  const uint32_t hash = compute_string_hash(text);
  for (uint32_t i = 0; i < senses.size(); ++i)
    if (senses[i]->name_hash.value == hash) return i;
  return size();
}

bool slim_compiled_rule::evaluate(slim_machine_runner& runner, float dt) const {
  const slim_sense_list& list = *senses;
  // Both ways of running share this reader, so caching works the same for each.
  auto read = [&](uint32_t n) { return list.evaluate_cached(n, runner, dt); };
  if (program.decoded) return run_rule_program(program, read);
  return run_rule_code(code.data(), static_cast<uint32_t>(code.size()), read);
}

// The states' link sets are not cleared here, so their pointers to these rules must not be
// followed afterwards.
slim_machine::~slim_machine() {
  for (slim_sense_list* l : owned_lists) delete l;
  for (slim_compiled_rule* r : owned_rules) delete r;
}

slim_state* slim_machine::initial_state(const slim_machine* machine) {
  if (machine == nullptr || machine->members == nullptr) return nullptr;
  // Text order decides: the first state wins, whatever rules or commands precede it.
  for (slim_base** m = machine->members; *m != nullptr; ++m)
    if ((*m)->kind_code == SLIM_KIND_STATE) return static_cast<slim_state*>(*m);
  return nullptr;
}

}  // namespace slim
