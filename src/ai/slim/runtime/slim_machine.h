// The behaviour-machine object model: every object a machine text declares
// derives from slim_base; states, metastates and rules sit in the machine's
// flat member list with the commands that belong to them right behind them.
// Machine objects are built once at load, linked once when the machines are
// prepared, and then only read: one object is shared by every controller
// that runs its machine, so nothing here holds run-time state of an owner.
#pragma once

#include <cstdint>
#include <vector>

#include "ai/slim/runtime/rule_program.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"

namespace slim {

class slim_generic_controller;
class slim_machine_runner;
class slim_state;
class slim_sense_list;
struct slim_machine;

// What a member of a machine is.
enum slim_kind_code : uint32_t {
  SLIM_KIND_SENSE = 1,
  SLIM_KIND_RULE = 2,
  SLIM_KIND_STATE = 3,
  SLIM_KIND_METASTATE = 4,
  SLIM_KIND_COMMAND = 5,
};

// The AI state graph type a state needs.
enum eStateASGType : int32_t {
  ASG_STATE_TYPE_HUB = -2,
  ASG_STATE_TYPE_DONT_CARE = -1,
  ASG_STATE_TYPE_BIPED_IDLE = 0,
  ASG_STATE_TYPE_COMBAT = 1,
  ASG_STATE_TYPE_SYNC_ANIM = 2,
};

// The phase a command runs with.
enum slim_phase : uint32_t {
  SLIM_PHASE_ENTER = 1,
  SLIM_PHASE_UPDATE = 2,
  SLIM_PHASE_EXIT = 4,
  SLIM_PHASE_ALL = 7,
  SLIM_PHASE_RULE = 0x17,
  SLIM_PHASE_DELAYED = 0x27,
};

// The sense number of a sense evaluated for another sense: never cached.
inline constexpr uint32_t slim_uncached_sense_number = static_cast<uint32_t>(-2);

class slim_base {
 public:
  slim_base(uint32_t kind, const mString& object_name);
  virtual ~slim_base();
  virtual const char* get_class_name() const;

  mString get_name() const { return name; }

  uint32_t kind_code;
  mString name;
  string_hash name_hash;
};

// A test of the world as the controller's owner sees it.
class slim_sense : public slim_base {
 public:
  slim_sense(const mString& sense_name, uint32_t type);
  const char* get_class_name() const override;
  // Dumps nothing; answers true for every sense.
  virtual bool debug_dump(int depth) const;
  // Hands the name hash and a, b to the behaviour debugger's watch slots.
  virtual void debug_report(uint32_t a, uint32_t b) const;
  // Once per sense of a machine when the machines are prepared.
  virtual void init();
  // The test. The sense number is the index in the evaluating sense list,
  // or slim_uncached_sense_number for a sense evaluated by another.
  virtual bool evaluate(slim_generic_controller* controller, uint32_t sense_number, float dt) const = 0;

  uint32_t sense_type;
};

// An action of a machine.
class slim_command : public slim_base {
 public:
  slim_command(const mString& command_name, uint32_t phase_mask, uint32_t flags = 0);
  // Does nothing; every command class overrides it.
  virtual void execute(slim_generic_controller* controller, float dt, uint32_t phase) const;
  // For every member command of a state when the state is left.
  virtual void on_state_exit(slim_generic_controller* controller) const;

  uint32_t phases;         // bit 1 enter, bit 2 update, bit 4 exit
  uint32_t command_flags;  // 1 simple command, 2 run-submachine, else 0
};

// Where a rule leaves from: a state or a metastate.
class slim_from_state : public slim_base {
 public:
  slim_from_state(uint32_t kind, const mString& state_name);
  const char* get_class_name() const override;
  // True when the state given is this object.
  virtual bool applies_to(const slim_state* state, const slim_machine* machine) const;

  // This object's own entry in its machine's member list; the members are
  // the entries behind it of the kind it holds. Null until linked.
  slim_base* const* members = nullptr;
};

// The compiled rules of a state for one machine, with the sense list they
// index. A state normally belongs to one machine; one that two machines
// share keeps a set per machine.
struct slim_state_rules {
  const slim_machine* machine = nullptr;
  slim_sense_list* sense_list = nullptr;
  std::vector<struct slim_compiled_rule*> rules;
};

class slim_state : public slim_from_state {
 public:
  slim_state(const mString& state_name, int32_t asg, bool restore_asg_on_exit, bool force_asg_request);
  const char* get_class_name() const override;
  virtual void run_commands(slim_machine_runner& runner, float dt, uint32_t phase) const;
  virtual void exit(slim_machine_runner& runner) const;

  bool restore_asg_on_exit() const { return (state_flags & 1) != 0; }
  bool force_asg_request() const { return (state_flags & 2) != 0; }
  // The rules compiled for this state in that machine; an empty set when the
  // machine has linked none for it.
  const slim_state_rules& rules_for(const slim_machine* machine) const;
  // The set to fill for that machine (made on first use).
  slim_state_rules& links_for(const slim_machine* machine);

  int32_t asg_type;
  uint8_t state_flags;  // bit 0 restore_asg_on_exit, bit 1 force_asg_request
  // The first machine's rules and sense list (the one almost every state
  // has); the sets of further machines sharing the state follow.
  slim_state_rules first_links;
  std::vector<slim_state_rules> other_links;
  std::vector<slim_command*> enter_commands;
  std::vector<slim_command*> exit_commands;
  std::vector<slim_command*> update_commands;
};

enum slim_metastate_mode : int8_t {
  SLIM_METASTATE_INCLUDE = 1,
  SLIM_METASTATE_EXCLUDE = 2,
  SLIM_METASTATE_ALL = 3,
};

class slim_metastate : public slim_from_state {
 public:
  slim_metastate(const mString& state_name, int8_t metastate_mode);
  const char* get_class_name() const override;
  bool applies_to(const slim_state* state, const slim_machine* machine) const override;

  int8_t mode;
};

class slim_rule : public slim_base {
 public:
  slim_rule(const mString& rule_name, slim_from_state* from, slim_state* to, const mString& condition);
  virtual void set_condition_text(const mString& text);
  mString get_condition_text() const { return condition_text; }
  // Every member command with the rule phase, in member order.
  void run_commands(slim_machine_runner& runner, float dt) const;

  slim_from_state* from_state;
  slim_state* to_state;  // null: the rule only runs commands
  mString condition_text;
  slim_base* const* members = nullptr;
};

// The senses rule conditions name; the index is the sense's number in the
// byte code.
class slim_sense_list {
 public:
  // Evaluates sense n through the runner's sense cache: once per cache
  // generation. A number outside the list is false.
  bool evaluate_cached(uint32_t n, slim_machine_runner& runner, float dt) const;
  // The number of the first sense named exactly so; size() when none.
  uint32_t find(const char* text) const;
  uint32_t size() const { return static_cast<uint32_t>(senses.size()); }

  slim_base* const* first_sense = nullptr;  // where the search by name starts
  std::vector<slim_sense*> senses;
};

// One rule compiled for one state.
struct slim_compiled_rule {
  slim_sense_list* senses = nullptr;
  slim_rule* rule = nullptr;
  std::vector<uint8_t> code;
  // The code decoded when it is compiled; what the rule runs.
  rule_program program;

  bool evaluate(slim_machine_runner& runner, float dt) const;
};

struct slim_machine {
  slim_machine() = default;
  // Frees what preparing made; the member objects belong to their builder.
  ~slim_machine();
  slim_machine(const slim_machine&) = delete;
  slim_machine& operator=(const slim_machine&) = delete;

  mString name;
  string_hash name_hash;
  slim_machine* next = nullptr;  // in the loaded-machine list
  uint32_t max_senses = 0;
  slim_sense_list* sense_list = nullptr;  // shared by all states below 233 senses
  uint32_t first_rule = 0;                // position in members of the first rule
  slim_base** members = nullptr;          // text order, null-terminated
  // What preparing made and the machine owns: per-state sense lists and the
  // compiled rules.
  std::vector<slim_sense_list*> owned_lists;
  std::vector<slim_compiled_rule*> owned_rules;
  bool prepared = false;

  // The first state (kind 3) of the member list; null when none.
  static slim_state* initial_state(const slim_machine* machine);
};

// Runs members of the given kind that follow an owner's own entry.
template <typename F>
void for_each_member(slim_base* const* own_entry, uint32_t kind, F&& f) {
  if (own_entry == nullptr || *own_entry == nullptr) return;
  for (slim_base* const* p = own_entry + 1; *p != nullptr && (*p)->kind_code == kind; ++p) f(*p);
}

}  // namespace slim
