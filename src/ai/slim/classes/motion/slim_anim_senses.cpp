/*
 * Answers yes-or-no questions about what an actor's animation is doing. Each test finds its actor,
 * takes the AI node, ALS node or core it needs, and compares a hash, a flag or a number with what
 * its constructor stored. Most layer questions go to the layer that desired_als_layer_of picks for
 * the AI node, while layer 0 serves as the base. State and category names are compared as 32-bit
 * hashes, so text from several sources must be hashed in the same way. Results are worked out from
 * the actor's present state, and the sense number and time step are ignored.
 */
#include "ai/slim/classes/motion/slim_anim_senses.h"

#include <cstring>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/modules/ai_root_inode.h"
#include "ai/slim/classes/motion/slim_anim_commands.h"
#include "ai/slim/classes/slim_var_commands.h"
#include "ai/slim/runtime/controllers.h"
#include "anim/als/animation_logic_system.h"
#include "core/strings/hashed_name.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity_base.h"

namespace slim {

namespace {

constexpr uint32_t anim_done_sense_type = 25;  // shared by the plain and the named-state test

// A target actor with the pieces the animation tests read.
struct animated {
  // Plain pointers looked up afresh for each test; nothing here owns or frees them.
  actor* body = nullptr;
  ai_root_inode* ai = nullptr;
  als_inode* als = nullptr;
};

// The target with its AI node and ALS node; false when it is not an actor
// or lacks either.
bool resolve_animated(slim_generic_controller* c, uint32_t target, animated& out) {
  // The actor is passed on unchecked, so both node lookups have to accept a null actor. On false
  // the struct may be partly filled, and callers must not use it.
  out.body = anim_target_actor(c, target);
  out.ai = anim_ai_node_of(out.body);
  out.als = anim_als_node_of(out.body);
  return out.ai != nullptr && out.als != nullptr;
}

// Whether the animation of the target's desired layer is done with the
// category its base layer plays.
bool anim_done(const animated& t) {
  // Two layers take part: the category is read from layer 0, but the question goes to the desired
  // layer. If the desired layer is 2, layer 2 is asked about the category that layer 0 is playing;
  // if it is 0, both steps concern the same layer.
  string_hash playing;
  t.als->get_state_category(&playing, 0);
  return t.als->layer_leaving_state(playing, static_cast<int32_t>(desired_als_layer_of(t.ai)), true, false);
}

// Gives the name hash for the desired layer. Callers first check that this layer has a machine, so
// that a missing layer is not compared as if it had a state.
uint32_t current_state_of(const animated& t) {
  string_hash name;
  t.als->get_state_name(&name, static_cast<int32_t>(desired_als_layer_of(t.ai)));
  return name.value;
}

// Goes on with a text hashed as compute_string_hash does, so that hashing
// pieces in turn gives the hash of the joined text.
uint32_t string_hash_continue(uint32_t h, const char* text) {
  // Null and empty text both leave the hash as it was, so an absent piece adds nothing to the
  // joined name.
  if (text == nullptr) return h;
  for (const char* p = text; *p; ++p) {
    // The cast fixes the sign whatever the platform's plain char is. Byte 0xE9 becomes -23, not
    // 233, and the unsigned addition below then wraps modulo 2^32. Changing this would alter the
    // hash of text outside ASCII.
    int c = static_cast<signed char>(*p);
    if (c >= 'A' && c <= 'Z') c += 32;
    // Starting from h = 5, the text "Ab" gives 5 * 33 + 97 = 262 for the lowered 'A', then 262 *
    // 33 + 98 = 8744 for 'b'. The text "ab" gives the same result.
    h = h * 33 + static_cast<uint32_t>(c);
  }
  return h;
}

// The variable's hash is a key into the node's string parameters, not the hash of the wanted text.
// A zero key means the option is unset and yields an empty piece without a lookup.
const char* node_text(ai_root_inode* node, const var_string_type& name) {
  return name.variable.hash.value != 0 ? node->get_string_param(name.variable.hash.value) : "";
}

// The hash of the current state's name key: at most its first 27
// characters.
uint32_t current_name_key_hash(const als::state_machine* m) {
  const als::state* s = m->get_current_state();
  if (s == nullptr) return 0;
  hashed_name key;
  s->get_anim_name(&key);
  char text[sizeof(key.text)];
  // The key's array may be full with no terminator, so a copy is made and its last byte
  // overwritten. Hashing then stops inside the buffer, and the key itself stays untouched.
  std::memcpy(text, key.text, sizeof(text));
  text[sizeof(text) - 1] = '\0';
  return compute_string_hash(text);
}

}  // namespace

// ---- done tests -----------------------------------------------------------------------------

slim_anim_done_sense::slim_anim_done_sense(const mString& name, uint32_t target_type)
    : slim_sense(name, anim_done_sense_type), target(target_type) {}

const char* slim_anim_done_sense::get_class_name() const { return "slim::slim_anim_done_sense::cname"; }

bool slim_anim_done_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  animated t;
  return resolve_animated(c, target, t) && anim_done(t);
}

slim_is_anim_done_sense::slim_is_anim_done_sense(const mString& name, const mString& name_part_text,
                                                 uint32_t target_type, const var_string_type& prefix_1,
                                                 const var_string_type& prefix_2, const var_string_type& suffix_name)
    : slim_sense(name, 24),
      name_part(name_part_text),
      prefix1(prefix_1),
      prefix2(prefix_2),
      suffix(suffix_name),
      target(target_type) {}

const char* slim_is_anim_done_sense::get_class_name() const { return "slim::slim_is_anim_done_sense::cname"; }

// The joined name is never built; only its hash is, piece by piece. With "walk_" as first prefix,
// no second prefix, "left" as name part and "_end" as suffix, the result is the hash of
// "walk_left_end". The order of the calls is the order of the text, so swapping two would expect
// another name. The expected text is not shortened, so a name meant to match has to fit the 27
// characters of the key.
bool slim_is_anim_done_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  animated t;
  if (!resolve_animated(c, target, t)) return false;
  const als::state_machine* m = t.als->get_layer_machine(static_cast<int32_t>(desired_als_layer_of(t.ai)));
  if (m == nullptr) return false;
  // The first piece goes through compute_string_hash because that supplies the starting value;
  // string_hash_continue only carries on from a hash it is given.
  uint32_t expected = compute_string_hash(node_text(t.ai, prefix1));
  expected = string_hash_continue(expected, node_text(t.ai, prefix2));
  expected = string_hash_continue(expected, name_part.c_str());
  expected = string_hash_continue(expected, node_text(t.ai, suffix));
  // The name is tested first, so the layer is asked whether it is done only while the expected
  // state is current.
  return current_name_key_hash(m) == expected && anim_done(t);
}

slim_anim_state_done_sense::slim_anim_state_done_sense(const mString& name, const string_hash_option_var& state_name,
                                                       uint32_t target_type)
    : slim_sense(name, anim_done_sense_type), target(target_type), state(state_name) {}

const char* slim_anim_state_done_sense::get_class_name() const { return "slim::slim_anim_state_done_sense::cname"; }

bool slim_anim_state_done_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  animated t;
  if (!resolve_animated(c, target, t)) return false;
  if (t.als->get_layer_machine(static_cast<int32_t>(desired_als_layer_of(t.ai))) == nullptr) return false;
  // A variable names the target's own parameter.
  return current_state_of(t) == state.get(t.ai).value && anim_done(t);
}

// ---- state and category ---------------------------------------------------------------------

slim_in_als_state_sense::slim_in_als_state_sense(const mString& name, const var_string_type& state_param,
                                                 uint32_t target_type)
    : slim_sense(name, 26), state_parameter(state_param), target(target_type) {}

const char* slim_in_als_state_sense::get_class_name() const { return "slim::slim_in_als_state_sense::cname"; }

// True for as long as the state is current, whether or not its animation is done. The expected
// name is read from the target's node on each call, so a changed parameter takes effect at the
// next evaluation.
bool slim_in_als_state_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  animated t;
  if (!resolve_animated(c, target, t)) return false;
  if (t.als->get_layer_machine(static_cast<int32_t>(desired_als_layer_of(t.ai))) == nullptr) return false;
  return current_state_of(t) == compute_string_hash(node_text(t.ai, state_parameter));
}

slim_in_als_category_sense::slim_in_als_category_sense(const mString& name, const mString& category_text,
                                                       uint32_t target_type)
    : slim_cached_sense(name, 27), target(target_type), category(compute_string_hash(category_text.c_str())) {}

const char* slim_in_als_category_sense::get_class_name() const { return "slim::slim_in_als_category_sense::cname"; }

// The category text was hashed once in the constructor, so only hashes are compared here. The hero
// is handled before resolve_animated, and so needs an animation system with a base layer but no AI
// node.
bool slim_in_als_category_sense::compute(slim_generic_controller* c, uint32_t, float) const {
  actor* body = anim_target_actor(c, target);
  if (body == nullptr) return false;
  string_hash playing;
  if (body->is_hero()) {
    // The hero's layers are not chosen by a behaviour machine.
    als::animation_logic_system* system = body->get_als();
    const als::state_machine* base = system != nullptr ? system->get_layer_state_machine(0) : nullptr;
    if (base == nullptr) return false;
    base->get_category_name(&playing);
    return playing.value == category;
  }
  animated t;
  if (!resolve_animated(c, target, t)) return false;
  t.als->get_state_category(&playing, static_cast<int32_t>(desired_als_layer_of(t.ai)));
  return playing.value == category;
}

slim_has_als_category_sense::slim_has_als_category_sense(const mString& name,
                                                         const string_hash_option_var& category_name,
                                                         uint32_t target_type)
    : slim_sense(name, 28), target(target_type), category(category_name) {}

const char* slim_has_als_category_sense::get_class_name() const { return "slim::slim_has_als_category_sense::cname"; }

// Two actors can be involved: the category is looked up on the target, but a variable naming it is
// read from the controller's own node. slim_anim_state_done_sense differs, reading its variable
// from the target.
bool slim_has_als_category_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  als_inode* als = anim_als_node_of(anim_target_actor(c, target));
  return als != nullptr && als->has_category(category.get(c->owner_node), 0);
}

slim_has_grapple_react_cat_sense::slim_has_grapple_react_cat_sense(const mString& name, int32_t grapple,
                                                                   uint32_t grapple_target,
                                                                   uint32_t reacting_target)
    : slim_cached_sense(name, 29), grapple_number(grapple), grapple_actor(grapple_target),
      reacting_actor(reacting_target) {}

const char* slim_has_grapple_react_cat_sense::get_class_name() const {
  return "slim::slim_has_grapple_react_cat_sense::cname";
}

// Both nodes must exist even when the grapple turns out to name no reaction.
bool slim_has_grapple_react_cat_sense::compute(slim_generic_controller* c, uint32_t, float) const {
  ai_root_inode* grappler = anim_ai_node_of(anim_target_actor(c, grapple_actor));
  als_inode* reactor = anim_als_node_of(anim_target_actor(c, reacting_actor));
  if (grappler == nullptr || reactor == nullptr) return false;
  // Grapples are numbered from 1 to 5. Numbers such as 0 or 6 answer false before the lookup, so
  // they are not mistaken for a grapple without a reaction, which answers true.
  if (grapple_number < 1 || grapple_number > 5) return false;
  const char* reaction = grappler->get_grapple_react_cat(grapple_number);
  if (reaction == nullptr || reaction[0] == '\0') return true;  // this grapple asks for no reaction
  return reactor->has_category(string_hash(compute_string_hash(reaction)), 0);
}

slim_in_sync_anim_sense::slim_in_sync_anim_sense(const mString& name, uint32_t target_type)
    : slim_cached_sense(name, 30), target(target_type) {}

const char* slim_in_sync_anim_sense::get_class_name() const { return "slim::slim_in_sync_anim_sense::cname"; }

bool slim_in_sync_anim_sense::compute(slim_generic_controller* c, uint32_t, float) const {
  const actor* body = anim_target_actor(c, target);
  // A synchronised animation drives the entity.
  return body != nullptr && (body->flags2 & entity_base::flags2_animation_driven) != 0;
}

// ---- AI state category and ALS variables ----------------------------------------------------

slim_asg_category_sense::slim_asg_category_sense(const mString& name, uint32_t category_value, uint32_t target_type,
                                                 const flag_option_var& expected_flag)
    : slim_sense(name, 21), category(category_value), target(target_type), expected(expected_flag) {}

const char* slim_asg_category_sense::get_class_name() const { return "slim::slim_asg_category_sense::cname"; }

// The flag chooses which answer counts as true. With category 2 and the flag set, a core in
// category 2 gives true and one in 4 gives false; with the flag clear, these swap. A missing core
// counts as a mismatch, so it gives true when the flag is clear.
bool slim_asg_category_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  if (c == nullptr || c->kind != SLIM_CONTROLLER_ACTOR) return false;
  const bool wanted = expected.get(c);
  const actor* body = anim_target_actor(c, target);
  const ai_core* core = body != nullptr ? body->get_ai_core() : nullptr;
  if (core == nullptr) return !wanted;
  return core->state_category == category ? wanted : !wanted;
}

slim_check_als_var_sense::slim_check_als_var_sense(const mString& name, const var_string_type& param, uint32_t type,
                                                   uint32_t math_test, const mString& expression_text)
    : slim_sense(name, 22), parameter(param), variable_type(type), test(math_test),
      comparand(expression_text.c_str()) {}

const char* slim_check_als_var_sense::get_class_name() const { return "slim::slim_check_als_var_sense::cname"; }

bool slim_check_als_var_sense::evaluate(slim_generic_controller* c, uint32_t, float) const {
  // This check must come before the cast to slim_actor_controller below, which is valid only for
  // an actor's controller.
  if (c == nullptr || c->kind != SLIM_CONTROLLER_ACTOR) return false;
  als_inode* als = anim_als_node_of(static_cast<slim_actor_controller*>(c)->owner);
  if (als == nullptr || als->get_layer_machine(0) == nullptr) return false;
  const float against = comparand.evaluate(c->owner_node);
  // The variable's hash is itself the key of the ALS parameter; unlike in node_text, no string
  // parameter is read through it.
  const uint32_t key = parameter.variable.hash.value;
  float value;
  switch (variable_type) {
    // Integers are compared as floats, which is exact up to 16777216 in size; 16777217 would be
    // rounded to 16777216.
    case VARIABLE_INT: value = static_cast<float>(als->get_int_param(key, 0, 0, nullptr)); break;
    case VARIABLE_FLOAT: value = als->get_float_param_or_default(key, 0, 0.0f, nullptr); break;
    default: return false;
  }
  return math_test_holds(test, value, against);
}

}  // namespace slim
