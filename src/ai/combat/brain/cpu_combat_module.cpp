// The combat brain's life cycle, its script binding, the script number array
// and its frame. The attack chain and the defence are in
// cpu_combat_chains.cpp.

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>
#include <cstring>

#include "ai/behaviours/rappel/rappel_rope.h"
#include "ai/combat/brain/cpu_combat_script.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_state_internal.h"
#include "ai/framework/combat/combo_move_data.h"
#include "ai/framework/combat/cpu_combat_inode.h"
#include "ai/locomotion/als_inode.h"
#include "ai/weapons/ai_weapon_inode.h"
#include "core/math/scalar/random.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_executable_services.h"
#include "script/calls/script_thread_spawn.h"
#include "ai/framework/ai_framework_nodes.h"
#include "script/vm/interpreter/script_stack.h"
#include "script/executable/script_executable_format.h"
#include "script/script_instance_shadow.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/script_ref_table.h"

using namespace combat_detail;
using pie_guard = std::lock_guard<std::recursive_mutex>;

// The order must match the cpu_combat_callback numbers: entry i is hashed into hashes().h[i],
// looked up into callbacks[i], and started by cpu_combat_call under the same i. The whole text is
// hashed, so a changed argument type or an extra space asks the script for a different function.
const char* const cpu_combat_callback_signatures[cpu_combat_callback::count] = {
    "frame_advance(entity,num,num[])",
    "allow_dodge(entity,num,num,num,num,num[])",
    "allow_counter_attack(entity,num,num,num,num,num[])",
    "log_hit(entity,num,num,num,num[])",
    "fill_attack_chain(entity,num[],num[])",
    "fill_car_combat_attack_chain(entity,num[],num[])",
    "fill_car_shooting_attack_chain(entity,num[],num[])",
    "fill_civ_beat_up_attack_chain(entity,num[],num[])",
    "fill_vandalism_attack_chain(entity,num[],num[])",
    "fill_cover_attack_chain(entity,num[],num[])",
    "fill_block_attack_chain(entity,num[],num[])",
    "fill_dodge_attack_chain(entity,num[],num[])",
    "update_movement(cpu_combat_movement,num,num[])",
    "update_target_lists(num[],num,entity[],entity[])",
    "adjust_strength_test_values(num,entity[],num[])",
    "get_move_to_attack_pos(num,entity,num[])",
    "add_incoming_attack(entity,num,num,num,num,num,num[])",
    "remove_incoming_attack(entity,num,num,num,num[])",
    "begin_attack(entity,num[])",
    "finish_attack(entity,num,num[])",
};

// ---- the movement objects scripts hold ----------------------------------------------------------

namespace {

// Every movement object a brain holds now. A script may keep the value past
// the callback that handed it over, and past the brain's end: the natives
// ask here before they read through it.
std::mutex movement_objects_lock;
// The list is built on first use. The vector has no lock of its own, so its users take
// movement_objects_lock before calling this.
std::vector<const cpu_combat_inode::movement_object*>& movement_objects() {
  static std::vector<const cpu_combat_inode::movement_object*> objects;
  return objects;
}

// The new object belongs to the caller, who must give it back through forget_movement_object and
// not with a bare delete, or the list would keep a dead address.
cpu_combat_inode::movement_object* make_movement_object(ai_core* core, cpu_combat_inode* module) {
  auto* made = new cpu_combat_inode::movement_object{core, module};
  std::lock_guard<std::mutex> hold(movement_objects_lock);
  movement_objects().push_back(made);
  return made;
}

// Null is accepted, as a brain makes its object only at its first movement callback and may end
// without one. The entry leaves the list before the delete; the other way round, the list would
// name freed memory for a moment.
void forget_movement_object(cpu_combat_inode::movement_object* object) {
  if (object == nullptr) return;
  {
    std::lock_guard<std::mutex> hold(movement_objects_lock);
    auto& all = movement_objects();
    all.erase(std::remove(all.begin(), all.end(), object), all.end());
  }
  delete object;
}

}  // namespace

// The script's word is only compared with the listed addresses and not read through, so a stale
// value can be asked about. The answer is null for 0 and for an address no longer listed.
cpu_combat_inode::movement_object* cpu_combat_movement_live(uint32_t word) {
  const auto* wanted = reinterpret_cast<const cpu_combat_inode::movement_object*>(static_cast<uintptr_t>(word));
  if (wanted == nullptr) return nullptr;
  std::lock_guard<std::mutex> hold(movement_objects_lock);
  for (const cpu_combat_inode::movement_object* o : movement_objects())
    if (o == wanted) return const_cast<cpu_combat_inode::movement_object*>(o);
  return nullptr;
}

namespace {

// The instance's constructor mode the brain asks for.
constexpr int32_t instance_flags = 2;

// Hashing all signatures once spares each bind_script the work; index i here is index i of the
// signature table.
struct callback_hashes {
  uint32_t h[cpu_combat_callback::count];
  callback_hashes() {
    for (uint32_t i = 0; i < cpu_combat_callback::count; ++i) h[i] = compute_string_hash(cpu_combat_callback_signatures[i]);
  }
};
const callback_hashes& hashes() {
  static const callback_hashes c;
  return c;
}

uint32_t brain_param(const char* name) { return compute_string_hash(name); }

// Any missing link on the way to the name gives "", so the result is not null. The text still
// belongs to the executable; a caller that needs it beyond the executable's life must copy it.
const char* executable_name_of(const script_instance* instance) {
  if (instance == nullptr || instance->object == nullptr || instance->object->executable == nullptr) return "";
  const char* n = instance->object->executable->name.c_str();
  return n != nullptr ? n : "";
}

bool alive(const actor* a) { return a != nullptr && a->is_alive(); }

}  // namespace

// The element's bits are taken as a float, not converted from an integer: the word 0x3F800000
// reads as 1.0. The memcpy does this without breaking the aliasing rules.
float cpu_script_element(const combat_array_holder* h, uint32_t i) {
  const uint32_t w = array_word(h, i);
  float f;
  std::memcpy(&f, &w, sizeof f);
  return f;
}

// An index past the end is dropped silently. Otherwise the whole element is zeroed first, so no
// bytes of an older value stay behind the float.
void set_cpu_script_element(combat_array_holder* h, uint32_t i, float v) {
  if (i >= array_count(h)) return;
  std::memset(h->array->elements[i].bytes, 0, sizeof(script_ref_element));
  std::memcpy(h->array->elements[i].bytes, &v, sizeof v);
}

// ---- the combat-target and weapon modules as the brain reads them -------------------------------

// The target record's handle and the status are single words read without
// the target's lock: the brain holds its own lock here, and the target lock
// comes first in the lock order.
entity_handle cpu_combat_ct_target(const combat_target_inode* ct) { return ct != nullptr ? ct->target.handle : 0u; }
bool cpu_combat_ct_in_combat(const combat_target_inode* ct) { return ct != nullptr && ct->in_combat(); }
// The weapon module's busy byte (a weapon action runs for some hand) is one
// byte its own frame writes; it is read without the weapon lock, as the
// brain holds its own lock here.
bool cpu_combat_weapon_busy(const info_node* weapon) {
  // The class check must come before the cast, as the parameter is a plain info_node. A null or
  // different module counts as not busy.
  if (weapon == nullptr || !weapon->is_a(ai_weapon_inode::mash_class_hash)) return false;
  // Relaxed order is enough for a lone flag: nothing else is read on the strength of it.
  return __atomic_load_n(&static_cast<const ai_weapon_inode*>(weapon)->busy, __ATOMIC_RELAXED) != 0;
}
// A rope engaged or still flying to its anchor counts alike.
bool cpu_combat_rope_engaged(const ai_core* core) {
  const ai_rappel_inode* m = core != nullptr ? as_rappel_module(core->get_inode(25)) : nullptr;
  return m != nullptr && m->held_rope != nullptr && (m->held_rope->attached != 0 || m->held_rope->fire_engine != 0);
}

// ---- starting a callback -------------------------------------------------------------------------

cpu_combat_call::cpu_combat_call(cpu_combat_inode* brain, uint32_t callback) : thread_(nullptr) {
  // The thread is only created here; it starts in run or run_for_number, after the arguments are
  // pushed in signature order. A missing brain, an unknown callback, a script without that
  // function (negative index) or an ended instance leaves thread_ null. Every push then does
  // nothing and the run answers false, so callers can chain without checks.
  if (brain == nullptr || callback >= cpu_combat_callback::count) return;
  const int32_t index = brain->callbacks[callback];
  if (index < 0 || brain->script_instance_handle == 0) return;
  script_instance* instance = script_instance_from_handle(brain->script_instance_handle);
  if (instance == nullptr) return;
  thread_ = script_thread_spawn_for_entity(index, instance, brain->get_actor());
}

cpu_combat_call& cpu_combat_call::number(float value) {
  if (thread_ != nullptr) script_thread_push_value(thread_, &value);
  return *this;
}

// For values passed as raw 32 bits, such as the address of the movement object; number pushes a
// float's bits in the same way.
cpu_combat_call& cpu_combat_call::word(uint32_t value) {
  if (thread_ != nullptr) script_thread_push_value(thread_, &value);
  return *this;
}

cpu_combat_call& cpu_combat_call::entity(entity_handle handle) {
  if (thread_ != nullptr) {
    // A handle that no longer resolves is passed as 0, so the callback does not start with a dead
    // entity.
    const uint32_t word = resolve(handle) != nullptr ? handle : 0u;
    script_thread_push_value(thread_, &word);
  }
  return *this;
}

cpu_combat_call& cpu_combat_call::array(const combat_array_holder* holder) {
  if (thread_ != nullptr) {
    // The script gets the address of the array itself, not of its holder. What it writes lands in
    // the brain's own numbers, which is how frame_advance finds a request after the callback.
    const uint32_t word =
        holder != nullptr ? static_cast<uint32_t>(reinterpret_cast<uintptr_t>(holder->array)) : 0u;
    script_thread_push_value(thread_, &word);
  }
  return *this;
}

// The pointer is cleared before the thread runs, so one call object runs at most once; a second
// run answers false.
bool cpu_combat_call::run() {
  if (thread_ == nullptr) return false;
  vm_thread* t = thread_;
  thread_ = nullptr;
  return script_thread_run_now(t);
}

// Without a thread *result is left untouched, so the caller must set its fallback before the call.
bool cpu_combat_call::run_for_number(float* result) {
  if (thread_ == nullptr) return false;
  vm_thread* t = thread_;
  thread_ = nullptr;
  return script_thread_run_with_word(t, result);
}

// ---- life cycle ----------------------------------------------------------------------------------

cpu_combat_inode::cpu_combat_inode() : dodge_anim_name(), block_anim_name() {
  // This must come first: init_members decides by the list pointers whether to clear or to make
  // the lists, and needs them null here. The number array is not made yet; set_owner makes it.
  start_own_words();
  init_members(false);
}

// A loaded brain gives its array back through release_members; one that is
// deleted has nobody else to free it, so the destructor frees it too.
cpu_combat_inode::~cpu_combat_inode() { release(true); }

void cpu_combat_inode::release_members() {
  // The brain's own release needs the actor and the script still reachable, so it precedes the
  // base class. It nulls the array, the movement object and the instance handle, so a later
  // release finds none of them to free again.
  release(true);
  dodge_anim_name.finalize();
  block_anim_name.finalize();
  info_node::release_members();
}

void cpu_combat_inode::unmash(mash_info& info, void* owner_object, uint32_t section) {
  info_node::unmash(info, owner_object, section);
  dodge_anim_name.unmash(info, owner_object, section);
  block_anim_name.unmash(info, owner_object, section);
}

// Loading skips the constructor, so its work is repeated here: own words first, then the names,
// the pie membership with its pointer back to this brain, and the lists. Unlike the constructor it
// makes the number array at once.
void cpu_combat_inode::post_unmash() {
  info_node::post_unmash();
  // Whatever the pack held in the brain's own words is no pointer of ours.
  start_own_words();
  // The load wrote only the class table, so the two names were never
  // counted among the live strings; release_members uncounts them.
  dodge_anim_name.count_instance();
  block_anim_name.count_instance();
  dodge_anim_name.clear();
  block_anim_name.clear();
  pie_member = pie_membership{};
  pie_member.module = this;
  init_members(true);
}

// Plain overwriting with nothing freed: this fits only new or just loaded memory. On a brain in
// use it would leak the chain, the array and the movement object, and reset a lock that may be
// held.
void cpu_combat_inode::start_own_words() {
  module_lock = recursive_lock{};
  script_data = nullptr;
  attack_chain.list = nullptr;
  incoming_attacks.list = nullptr;
  movement = nullptr;
  attack_request = 0;
  current_target = 0;
  chain_size = 0;
  recovery_time = 0.0f;
  recovery_flag = false;
  pad_281[0] = pad_281[1] = pad_281[2] = 0;
  strength_test_progress = 0.0f;
  strength_test_result = 0.0f;
  defence_flags = 0;
  evaded_attacker = 0;
  pad_300 = 0;
}

// Replaces any array already there. If no holder can be made, script_data stays null and set_owner
// tries again. Both move values start at -1, the value frame_advance also puts back after each
// callback.
void cpu_combat_inode::make_script_array() {
  free_array_holder(script_data);
  script_data = make_array_holder();
  if (script_data == nullptr) return;
  script_array_resize(script_data->array, cpu_script_number::count);
  for (uint32_t i = 0; i < array_count(script_data); ++i) set_cpu_script_element(script_data, i, 0.0f);
  set_cpu_script_element(script_data, cpu_script_number::move_value_a, -1.0f);
  set_cpu_script_element(script_data, cpu_script_number::move_value_b, -1.0f);
}

// Zeroing the handle ends no instance, so this is meant for a brain that has none bound. The zero
// hashes equal those of empty parameters, so bind_script has nothing to do until a script is
// named.
void cpu_combat_inode::init_members(bool create_array) {
  recursive_lock_guard own(&module_lock);
  if (attack_chain.list != nullptr) {
    // The list holds bare pointers that the brain owns; clearing it alone would leak the entries.
    for (attack_chain_entry* e : attack_chain) delete e;
    attack_chain.clear();
  } else {
    attack_chain.make();
  }
  if (incoming_attacks.list != nullptr)
    incoming_attacks.clear();
  else
    incoming_attacks.make();
  state_word = 0;
  dodge_anim_name.clear();
  block_anim_name.clear();
  dodge_type = block_type = -1;
  move_value = 0;
  script_exe_hash = script_obj_hash = 0;
  script_exe_key = resource_key(0, 0);
  script_instance_handle = 0;
  // A negative index is what cpu_combat_call takes as "the script has no such function".
  for (int32_t& c : callbacks) c = -1;
  if (create_array) make_script_array();
  forget_movement_object(movement);
  movement = nullptr;
}

void cpu_combat_inode::release(bool full) {
  leave_pie();
  recursive_lock_guard own(&module_lock);
  // This must come before the script is killed: clearing a chain that is not empty outside an
  // attack state sends finish_attack, which needs the instance, the callback indices and the
  // number array.
  clear_attack_chain();
  attack_chain.destroy();
  incoming_attacks.destroy();
  if (script_instance* instance = script_instance_handle != 0 ? script_instance_from_handle(script_instance_handle)
                                                              : nullptr) {
    // The name is reached through the instance, so it is fetched before the kill. The brain's hold
    // on the executable is given back only afterwards.
    const char* exe = executable_name_of(instance);
    script_thread_kill(instance, false);
    release_script_executable(exe, get_actor());
    script_exe_key = resource_key(0, 0);
  }
  script_instance_handle = 0;
  for (int32_t& c : callbacks) c = -1;
  // Without full the numbers survive the release; the two callers here, release_members and the
  // destructor, both pass true.
  if (full) {
    free_array_holder(script_data);
    script_data = nullptr;
  }
  forget_movement_object(movement);
  movement = nullptr;
}

void cpu_combat_inode::set_owner(ai_core* core) {
  recursive_lock_guard own(&module_lock);
  info_node::set_owner(core);
  pie_member.module = this;
  // A constructed brain gets its array here, while a loaded one already has it. An existing array
  // is kept, and only its first four numbers restart with the new owner.
  if (script_data == nullptr) make_script_array();
  for (uint32_t i = 0; i < 4; ++i) set_cpu_script_element(script_data, i, 0.0f);
}

// ---- the script number array ----------------------------------------------------------------------

float cpu_combat_inode::script_number(uint32_t index) const {
  recursive_lock_guard own(&module_lock);
  return cpu_script_element(script_data, index);
}

void cpu_combat_inode::set_script_number(uint32_t index, float value) {
  recursive_lock_guard own(&module_lock);
  set_cpu_script_element(script_data, index, value);
}

void cpu_combat_inode::add_to_counter_0(int32_t n) {
  recursive_lock_guard own(&module_lock);
  // Read, add and write happen under one lock, so no addition is lost between threads. The count
  // is a float, exact for whole numbers up to 16777216.
  set_cpu_script_element(script_data, cpu_script_number::counter_0,
                         cpu_script_element(script_data, cpu_script_number::counter_0) + static_cast<float>(n));
}

void cpu_combat_inode::add_to_counter_1(int32_t n) {
  recursive_lock_guard own(&module_lock);
  set_cpu_script_element(script_data, cpu_script_number::counter_1,
                         cpu_script_element(script_data, cpu_script_number::counter_1) + static_cast<float>(n));
}

bool cpu_combat_inode::has_attack_request() const {
  // Scripts write the request as a number, so it is compared with a threshold: 1.0 is a request,
  // 0.0 is none.
  return script_number(cpu_script_number::attack_request) > cpu_script_number::request_threshold;
}

// Both requests go under one lock, so no other thread sees one cleared and the other still set.
// The 106 is the exit code of the default transition.
uint32_t cpu_combat_inode::clear_attack_requests() {
  recursive_lock_guard own(&module_lock);
  set_cpu_script_element(script_data, cpu_script_number::attack_request, 0.0f);
  set_cpu_script_element(script_data, cpu_script_number::chain_clear_request, 0.0f);
  return 106;
}

void cpu_combat_inode::reset_attack_timer(float retry, float variance, bool force) {
  recursive_lock_guard own(&module_lock);
  // The retry time is spread by variance to both sides: with retry 5 and variance 2, a quotient of
  // 0 gives 3, 0.5 gives 5 and 1 gives 7.
  const float x = retry + variance * (2.0f * (static_cast<float>(rand()) / 32767.0f) - 1.0f);
  // Unless forced, the timer can only grow: at 4, a new value of 3 is ignored and 6 is taken.
  if (force || x > cpu_script_element(script_data, cpu_script_number::attack_timer))
    set_cpu_script_element(script_data, cpu_script_number::attack_timer, x);
}

// False means that no callback could be started; once one is, the answer is true whatever the run
// itself returned.
bool cpu_combat_inode::run_update_movement(float dt) {
  recursive_lock_guard own(&module_lock);
  cpu_combat_call call(this, cpu_combat_callback::update_movement);
  if (!call) return false;
  // The object is made once and reused, so the script sees the same word at each callback. Its
  // core is written anew each time, as the owner may have changed since.
  if (movement == nullptr) movement = make_movement_object(get_owner(), this);
  movement->core = get_owner();
  call.word(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(movement))).number(dt).array(script_data).run();
  return true;
}

float cpu_combat_inode::get_global_grapple_cooldown() const {
  recursive_lock_guard own(&module_lock);
  // A brain without the parameter answers -1, which counts as no cooldown. The value lives in the
  // parameters, and frame_advance counts it down.
  return params().get_float(brain_param("global_grapple_cooldown"), -1.0f, nullptr);
}

void cpu_combat_inode::set_global_grapple_cooldown(float value) {
  recursive_lock_guard own(&module_lock);
  params().set_float(brain_param("global_grapple_cooldown"), value);
}

// ---- binding the script --------------------------------------------------------------------------

void cpu_combat_inode::bind_script() {
  // Called every frame, so the usual case must be cheap: with both names unchanged it returns
  // after comparing two hashes.
  recursive_lock_guard own(&module_lock);
  actor* self = get_actor();
  script_instance* bound = script_instance_handle != 0 ? script_instance_from_handle(script_instance_handle) : nullptr;
  if (!alive(self)) {
    if (bound != nullptr) {
      const char* exe = executable_name_of(bound);
      script_thread_kill(bound, false);
      release_script_executable(exe, self);
      script_exe_key = resource_key(0, 0);
      for (int32_t& c : callbacks) c = -1;
    }
    script_instance_handle = 0;
    // With the hashes at 0, an actor that is alive again under the same names no longer matches
    // them and is bound afresh.
    script_exe_hash = script_obj_hash = 0;
    return;
  }

  const char* exe_text = params().get_string(brain_param("script_exe"), "", nullptr);
  const char* obj_text = params().get_string(brain_param("script_obj"), "", nullptr);
  if (exe_text == nullptr) exe_text = "";
  if (obj_text == nullptr) obj_text = "";
  // Empty text is given 0 instead of its computed hash, so 0 can mean "no script" in the tests
  // below.
  const uint32_t exe = exe_text[0] != '\0' ? compute_string_hash(exe_text) : 0u;
  const uint32_t obj = obj_text[0] != '\0' ? compute_string_hash(obj_text) : 0u;
  if (exe == script_exe_hash && obj == script_obj_hash) return;

  if (bound != nullptr) {
    // The name is copied because it is still needed after the kill.
    const std::string old_exe = executable_name_of(bound);
    script_thread_kill(bound, false);
    // A change of object alone keeps the executable. From A/X to A/Y the instance ends, the hold
    // on A stays and the acquire below is skipped; from A/X to B/X, A is released and B acquired.
    if (exe != script_exe_hash) {
      release_script_executable(old_exe.c_str(), self);
      script_exe_key = resource_key(0, 0);
    }
  } else if (exe != script_exe_hash && script_exe_key.name != 0) {
    // The script machine ended the instance itself: the hold on the old
    // executable is still ours to give back.
    release_script_executable_by_key(script_exe_key, nullptr);
    script_exe_key = resource_key(0, 0);
  }
  script_instance_handle = 0;
  for (int32_t& c : callbacks) c = -1;

  // The parameter texts may go with the parameters emptied below.
  const std::string exe_name = exe_text;
  const std::string obj_name = obj_text;
  // Used when a script cannot be bound. With the texts empty and the hashes 0, the next frame sees
  // no change, so a bad name is not tried again every frame.
  auto forget_parameters = [&] {
    params().set_string(brain_param("script_exe"), "");
    params().set_string(brain_param("script_obj"), "");
  };

  if (exe != 0 && exe != script_exe_hash) {
    resource_key key(0, script_executable_resource_type);
    // A successful answer with an empty key counts as a failure too.
    if (!acquire_script_executable(exe_name.c_str(), &key, self) || key.name == 0) {
      script_exe_key = resource_key(0, 0);
      script_exe_hash = script_obj_hash = 0;
      forget_parameters();
      return;
    }
    script_exe_key = key;
  }
  script_exe_hash = exe;
  script_obj_hash = obj;
  // An executable named without an object stays held with no instance. A later object name then
  // skips the acquire, and a change of executable gives the hold back by key.
  if (exe == 0 || obj == 0) return;

  script_object* object = script_find_object(obj, exe_name.c_str(), script_exe_key);
  if (object == nullptr) {
    // The executable was acquired or kept above, so it must be given back when it lacks the named
    // object.
    release_script_executable(exe_name.c_str(), self);
    script_exe_key = resource_key(0, 0);
    script_exe_hash = script_obj_hash = 0;
    forget_parameters();
    return;
  }

  char name[script_instance_name_bytes];
  script_entity_instance_name(name, sizeof name, self != nullptr ? self->id : 0, obj_name.c_str());
  vm_thread* constructor = nullptr;
  script_instance* instance = script_instance_restart_or_spawn(name, object, &constructor, self, instance_flags);
  script_instance_handle = instance != nullptr ? script_instance_get_handle(instance) : 0u;
  // The hashes are already stored, so a failed spawn is not repeated until one of the names
  // changes.
  if (instance == nullptr) return;
  // The constructor runs to its first stop before the callbacks are looked up. Their indices are
  // still -1, so a callback the brain tries to start meanwhile does nothing.
  if (constructor != nullptr) {
    script_thread_push_entity(constructor, self);
    script_thread_run_now(constructor);
  }
  for (uint32_t i = 0; i < cpu_combat_callback::count; ++i)
    callbacks[i] = script_object_find_function(hashes().h[i], object);
}

// ---- the frame -----------------------------------------------------------------------------------

void cpu_combat_inode::prune_incoming_attacks() {
  recursive_lock_guard own(&module_lock);
  std::erase_if(incoming_attacks.own(), [](const cpu_incoming_attack& r) { return !cpu_combat_incoming_still_valid(r); });
}

// The order decides: a running attack keeps the script active even without a target or with a busy
// weapon. After that, combat with a target is required unless the parameter waives it, then a
// weapon that is not busy, a core that handles attacks, and a ready locomotion module. With no
// locomotion module the brain counts as ready.
bool cpu_combat_inode::script_active(combat_target_inode* ct, info_node* weapon) {
  recursive_lock_guard own(&module_lock);
  if (!alive(get_actor())) return false;
  if ((state_word & cpu_combat_state_bits::attack_running) != 0) return true;
  const bool outside = params().get_int(brain_param("run_ai_script_outside_combat"), 0, nullptr) != 0;
  if (!outside && !(ct != nullptr && cpu_combat_ct_in_combat(ct) && cpu_combat_ct_target(ct) != 0)) return false;
  if (weapon != nullptr && cpu_combat_weapon_busy(weapon)) return false;
  ai_core* core = get_owner();
  if (core == nullptr || (core->flags & ai_core_flags::handles_attack) == 0) return false;
  als_inode* als = als_of_core(core);
  const int32_t ready = als != nullptr ? als->get_int_param(brain_param("ready_for_attack"), 0, 1, nullptr) : 1;
  return ready > 0;
}

void cpu_combat_inode::refresh_script_data(combat_target_inode* ct, info_node* weapon) {
  recursive_lock_guard own(&module_lock);
  // State bits become 1.0 or 0.0 for the script. both also asks for bit 2: a state word of 0x24
  // (bits 2 and 5) sets elements 13 and 14, while 0x20 sets neither.
  auto bit = [&](uint32_t b) { return (state_word & (1u << b)) != 0 ? 1.0f : 0.0f; };
  auto both = [&](uint32_t b) { return (state_word & (1u << 2)) != 0 && (state_word & (1u << b)) != 0 ? 1.0f : 0.0f; };
  set_cpu_script_element(script_data, 5, bit(4));
  set_cpu_script_element(script_data, 6, bit(3));
  set_cpu_script_element(script_data, 7, bit(9));
  set_cpu_script_element(script_data, 8, bit(10));
  set_cpu_script_element(script_data, 12, bit(1));
  set_cpu_script_element(script_data, 13, bit(2));
  set_cpu_script_element(script_data, 14, both(5));
  set_cpu_script_element(script_data, 15, both(6));
  set_cpu_script_element(script_data, 16, both(8));
  set_cpu_script_element(script_data, 17, both(7));

  // One pass drops the records that are no longer valid and reads the flag of the others. Each
  // survivor overwrites the value, so the last one decides; an empty list gives 0.
  float flagged = 0.0f;
  std::erase_if(incoming_attacks.own(), [&](const cpu_incoming_attack& r) {
    if (!cpu_combat_incoming_still_valid(r)) return true;
    flagged = move_flag(r.move, 1, 29) ? 1.0f : 0.0f;
    return false;
  });
  set_cpu_script_element(script_data, cpu_script_number::incoming_flagged, flagged);

  // -1 tells the script that there is no ring. A ring is given only for a pie member in pie
  // movement with lifetime left and a target that resolves.
  float ring = -1.0f;
  {
    // Membership is read under the pie lock, taken inside the module lock and held for this block
    // only.
    pie_guard held(combat_pie_lock());
    if (pie_member.pie != nullptr && (state_word & cpu_combat_state_bits::pie_movement) != 0 &&
        pie_member.lifetime > 0.0f && resolve(pie_member.get_pie_target()) != nullptr)
      ring = static_cast<float>(pie_member.ring);
  }
  set_cpu_script_element(script_data, cpu_script_number::pie_ring, ring);
  set_cpu_script_element(script_data, cpu_script_number::rope_engaged, cpu_combat_rope_engaged(get_owner()) ? 1.0f : 0.0f);
  set_cpu_script_element(script_data, cpu_script_number::script_active, script_active(ct, weapon) ? 1.0f : 0.0f);
  set_cpu_script_element(script_data, 19, 0.0f);
}

void cpu_combat_inode::frame_advance(float dt) {
  // Held for the whole frame, the script's callback included. The methods called below take it
  // again on the same thread, so it has to be recursive.
  recursive_lock_guard own(&module_lock);
  prune_incoming_attacks();
  // Binding comes before the callback, so a newly named script already runs in this frame.
  bind_script();
  ai_core* core = get_owner();
  actor* self = get_actor();
  combat_target_inode* ct = ai_combat_target_of(core);
  const entity_handle ct_target = cpu_combat_ct_target(ct);
  if (alive(self) && core != nullptr && !core->is_disabled()) {
    info_node* weapon = cpu_combat_weapon_of(core);
    refresh_script_data(ct, weapon);
    // Cleared just before the callback, so a request found after it was not left over from an
    // earlier frame.
    set_cpu_script_element(script_data, cpu_script_number::attack_request, 0.0f);
    set_cpu_script_element(script_data, cpu_script_number::chain_clear_request, 0.0f);
    cpu_combat_call(this, cpu_combat_callback::frame_advance).entity(ct_target).number(dt).array(script_data).run();
    // A request made while the script may not decide is dropped.
    if (cpu_script_element(script_data, cpu_script_number::script_active) < 0.0001f)
      set_cpu_script_element(script_data, cpu_script_number::attack_request, 0.0f);

    // Read after the callback, so a timer set by the script counts from this frame on.
    float timer = cpu_script_element(script_data, cpu_script_number::attack_timer);
    entity_base* target = ct != nullptr && cpu_combat_ct_in_combat(ct) ? resolve(ct_target) : nullptr;
    ai_core* target_core = target != nullptr && target->is_actor() ? ai_core_of(target) : nullptr;
    // The target's flag is one word read; its brain is not entered.
    if (target_core != nullptr && (target_core->flags & core_flag_ai_combat_move) != 0) {
      // Frozen while the target plays such a move.
    } else if (weapon != nullptr && cpu_combat_weapon_busy(weapon)) {
      // A busy weapon stops the countdown and keeps the timer above 0: 1.5 stays 1.5, while -0.2
      // becomes 0.0001.
      if (timer < 0.0001f) timer = 0.0001f;
    } else {
      // There is no floor here: 0.02 with a step of 0.05 leaves -0.03.
      timer -= dt;
    }
    set_cpu_script_element(script_data, cpu_script_number::attack_timer, timer);
    // The move values last for one callback; resetting them here keeps an old choice out of the
    // next frame.
    set_cpu_script_element(script_data, cpu_script_number::move_value_a, -1.0f);
    set_cpu_script_element(script_data, cpu_script_number::move_value_b, -1.0f);
  }

  // The decision is made under the pie lock, but leave_pie is called only after that lock is let
  // go. Death, the end of combat, lost pie movement, no lifetime left or a vanished target each
  // end the membership.
  bool in_pie;
  bool keep;
  {
    pie_guard held(combat_pie_lock());
    in_pie = pie_member.pie != nullptr;
    keep = in_pie && (state_word & cpu_combat_state_bits::pie_movement) != 0 && pie_member.lifetime > 0.0f &&
           resolve(pie_member.get_pie_target()) != nullptr && ct != nullptr && cpu_combat_ct_in_combat(ct) &&
           alive(self);
  }
  if (in_pie && !keep) leave_pie();

  bool found = false;
  // The fallback of -1 fails the test below, so the countdown does not create the parameter on a
  // brain that lacks it.
  const float cooldown = params().get_float(brain_param("global_grapple_cooldown"), -1.0f, &found);
  // It stops once at or below 0, where the last step may have left it.
  if (cooldown > 0.0f) params().set_float(brain_param("global_grapple_cooldown"), cooldown - dt);
}

void bind_cpu_combat_mash_class() { mash_bind_class<cpu_combat_inode>(); }

// The module is handed out as a plain info_node, which is why cpu_combat_weapon_busy checks the
// class before its cast.
info_node* cpu_combat_weapon_of(ai_core* core) { return ai_weapon_inode_of(core); }
