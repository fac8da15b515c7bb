/*
 * Implements the evaluate methods of the rule classes, along with the text pieces that describe
 * some of them. An evaluation reads a left-hand value through a short helper, then passes it with
 * the rule's own constants, or with a second variable, to als_compare, als_in_bounds or
 * als_out_of_bounds; hash rules compare directly with == or !=. The rules differ mainly in where
 * the left value lives, so macros stamp out the repeated families from a few read expressions.
 * Evaluation is const and stores nothing in the rule, so values are read afresh from the context
 * or the upgrades on each call.
 */
#include "anim/als/rules/als_rule_classes.h"

#include "anim/als/rules/als_rule_sources.h"
#include "core/strings/string_hash.h"

namespace als {

namespace {

// The shorthands of the rules' sources, over the rule's context.
inline float V(const rule_context& c, uint32_t id) { return als_rule_variable_value(c.machine, c.system, id); }
// The selector picks which component of the vector is read, and the result is a plain float, so
// vector rules can share the comparison and bounds helpers with the number rules.
inline float VC(const rule_context& c, uint32_t id, uint32_t selector) {
  return als_variable_vector_component_any(c.machine, c.system, id, selector);
}
// Hashes stay uint32_t from the read to the comparison. Going through the float helpers would
// merge different hashes, since a float holds whole numbers exactly only up to 2^24: 16777217
// would become 16777216.
inline uint32_t HV(const rule_context& c, uint32_t id) { return als_variable_hash_any(c.machine, c.system, id); }

// State parameters need only the machine; c.system plays no part in S, SC or SH.
inline float S(const rule_context& c, uint32_t name) { return als_state_param_number(c.machine, name); }
inline float SC(const rule_context& c, uint32_t name, uint32_t selector) {
  return als_state_param_vector_component(c.machine, name, selector);
}
inline uint32_t SH(const rule_context& c, uint32_t name) { return als_state_param_hash(c.machine, name); }

// A, AC and AH look a name up in the parameter list of the context's own system. The list is
// fetched on each read and not held by the rule.
inline float A(const rule_context& c, uint32_t name) { return param_list_number(ai_param_list(c.system), name); }
inline float AC(const rule_context& c, uint32_t name, uint32_t selector) {
  return param_list_vector_component(ai_param_list(c.system), name, selector);
}
inline uint32_t AH(const rule_context& c, uint32_t name) { return param_list_hash(ai_param_list(c.system), name); }

// Same lookup as A, but in the list that target_ai_param_list finds from the system. Passing the
// wrong list here would still compile, and the rule would then test the system itself instead of
// its target.
inline float T(const rule_context& c, uint32_t name) {
  return param_list_number(target_ai_param_list(c.system), name);
}
inline float TC(const rule_context& c, uint32_t name, uint32_t selector) {
  return param_list_vector_component(target_ai_param_list(c.system), name, selector);
}
inline uint32_t TH(const rule_context& c, uint32_t name) {
  return param_list_hash(target_ai_param_list(c.system), name);
}

// The kind selects which inode's parameter list is searched, and the name is then looked up in
// that list. Rules pass their class_id as the kind.
inline float N(const rule_context& c, uint32_t name, uint32_t kind) {
  return param_list_number(inode_param_list(c.system, kind), name);
}
inline float NC(const rule_context& c, uint32_t name, uint32_t kind, uint32_t selector) {
  return param_list_vector_component(inode_param_list(c.system, kind), name, selector);
}
inline uint32_t NH(const rule_context& c, uint32_t name, uint32_t kind) {
  return param_list_hash(inode_param_list(c.system, kind), name);
}

// Takes the name before the type, matching the argument order of N, while ifc_param_number wants
// the type first. Both are uint32_t, so the compiler would not notice if the two were swapped.
inline float I(const rule_context& c, uint32_t name, uint32_t type) { return ifc_param_number(c.system, type, name); }
inline float IC(const rule_context& c, uint32_t name, uint32_t type, uint32_t selector) {
  return ifc_param_vector_component(c.system, type, name, selector);
}
inline uint32_t IH(const rule_context& c, uint32_t name, uint32_t type) {
  return ifc_param_hash(c.system, type, name);
}

// Needs no rule context: the value depends on the upgrade name alone, not on the machine or system
// being evaluated.
inline float U(uint32_t name) { return upgrade_value(name); }

// Rules hold names as 32-bit hashes; wrapping one in string_hash gives access to its to_string for
// display. Evaluation never goes through this text.
mString name_as_text(uint32_t name) { return mString(string_hash(name).to_string()); }

}  // namespace

// --- constant comparisons -----------------------------------------------------

#define ALS_CONSTANT_RULES(X, VX, OP, CODE)                                                        \
  bool X::evaluate(const rule_context& c) const { return als_compare(CODE, V(c, operand), value); } \
  mString X::operator_text() const { return mString(OP); }                                         \
  bool VX::evaluate(const rule_context& c) const {                                                 \
    return als_compare(CODE, VC(c, operand, component), value);                                    \
  }                                                                                                \
  mString VX::operator_text() const { return mString(OP); }

// Each line defines a scalar rule and its vector component twin. The operator is fixed by the
// class instead of being stored in an op field, so the number must be the als_compare code for the
// quoted text; changing one alone makes the rule describe a different test from the one it runs.
// For example, a variable at 5 with value 3 under the greater-than rule becomes als_compare(2, 5,
// 3), shown as ">".
ALS_CONSTANT_RULES(number_compare_equal_rule, vector_component_number_compare_equal_rule, "==", 0)
ALS_CONSTANT_RULES(number_compare_not_equal_rule, vector_component_number_compare_not_equal_rule, "!=", 1)
ALS_CONSTANT_RULES(number_compare_greater_than_rule, vector_component_number_compare_greater_than_rule, ">", 2)
ALS_CONSTANT_RULES(number_compare_less_than_rule, vector_component_number_compare_less_than_rule, "<", 3)
ALS_CONSTANT_RULES(number_compare_greater_than_or_equal_to_rule,
                   vector_component_number_compare_greater_than_or_equal_to_rule, ">=", 4)
ALS_CONSTANT_RULES(number_compare_less_than_or_equal_to_rule,
                   vector_component_number_compare_less_than_or_equal_to_rule, "<=", 5)
#undef ALS_CONSTANT_RULES

// --- two variables --------------------------------------------------------------

bool param_compare_rule::evaluate(const rule_context& c) const {
  // The left side is read into a local first because C++ leaves the evaluation order of function
  // arguments unspecified. Reading both inside the call could let the right variable be read
  // before the left. The other two-variable rules keep the same order.
  float a = V(c, operand);
  return als_compare(op, a, V(c, operand_b));
}
// Here the component belongs to the left operand, and operand_b is read as a plain number.
bool vector_component_param_compare_rule::evaluate(const rule_context& c) const {
  float a = VC(c, operand, component);
  return als_compare(op, a, V(c, operand_b));
}
// The mirror case: operand is the plain number and component applies to operand_b.
bool vector_param_compare_rule::evaluate(const rule_context& c) const {
  float a = V(c, operand);
  return als_compare(op, a, VC(c, operand_b, component));
}
// With vectors on both sides, component_a selects from the left operand and component from the
// right. With component_a 0 and component 2, selector 0 of operand is compared with selector 2 of
// operand_b.
bool vector_component_vector_param_compare_rule::evaluate(const rule_context& c) const {
  float a = VC(c, operand, component_a);
  return als_compare(op, a, VC(c, operand_b, component));
}

// --- hashes -----------------------------------------------------------------------

bool hash_equal_rule::evaluate(const rule_context& c) const { return HV(c, operand) == hash; }
bool hash_not_equal_rule::evaluate(const rule_context& c) const { return HV(c, operand) != hash; }
// Overrides only the displayed operator; the test itself is in evaluate, so the two have to be
// kept in step.
mString hash_not_equal_rule::operator_text() const { return mString("!="); }
bool hash_param_equal_rule::evaluate(const rule_context& c) const {
  uint32_t a = HV(c, operand);
  return a == HV(c, operand_b);
}
bool hash_param_not_equal_rule::evaluate(const rule_context& c) const {
  uint32_t a = HV(c, operand);
  return a != HV(c, operand_b);
}
// The text differs from the "!=" of the constant hash rule, so code that matches on operator text
// must expect both spellings.
mString hash_param_not_equal_rule::operator_text() const { return mString("neq"); }

// --- ranges -------------------------------------------------------------------------

bool bounded_number_rule::evaluate(const rule_context& c) const { return als_in_bounds(V(c, operand), low, high); }
// Calls als_out_of_bounds instead of negating als_in_bounds, so the result for a value exactly at
// low or high is decided by that helper. With low 2 and high 8, a value of 5 fails this rule and 9
// passes it.
bool inverse_bounded_number_rule::evaluate(const rule_context& c) const {
  return als_out_of_bounds(V(c, operand), low, high);
}
bool vector_component_bounded_number_rule::evaluate(const rule_context& c) const {
  return als_in_bounds(VC(c, operand, component), low, high);
}
bool vector_component_inverse_bounded_number_rule::evaluate(const rule_context& c) const {
  return als_out_of_bounds(VC(c, operand, component), low, high);
}

// --- class bases' texts ---------------------------------------------------------

mString class_vector_component_constant_number_compare_rule::component_text() const {
  return vector_component_text(component);
}
mString class_vector_component_bounded_number_rule::component_text() const {
  return vector_component_text(component);
}
mString class_vector_component_param_compare_rule::component_text() const {
  return vector_component_text(component);
}

// --- named sources --------------------------------------------------------------------
// The state (S), AI (A) and target-AI (T) families differ only in where the
// named value comes from, and so do the inode (N) and interface (I) ones.

#define ALS_NAME_TEXTS(X, SOURCE)                                   \
  mString X::name_text() const { return name_as_text(operand); } \
  mString X::source_text() const { return mString(SOURCE); }

// The ten rules of a family, given how the family reads a named number, a
// named vector's component and a named hash.
#define ALS_FAMILY_RULES(P, NUM, COMP, HASH)                                                                   \
  bool P##_number_compare_rule::evaluate(const rule_context& c) const { return als_compare(op, NUM, value); } \
  bool P##_vector_component_number_compare_rule::evaluate(const rule_context& c) const {                      \
    return als_compare(op, COMP, value);                                                                       \
  }                                                                                                            \
  bool P##_hash_equal_rule::evaluate(const rule_context& c) const { return HASH == hash; }                    \
  bool P##_hash_not_equal_rule::evaluate(const rule_context& c) const { return HASH != hash; }                \
  bool P##_bounded_number_rule::evaluate(const rule_context& c) const { return als_in_bounds(NUM, low, high); } \
  bool P##_inverse_bounded_number_rule::evaluate(const rule_context& c) const {                               \
    return als_out_of_bounds(NUM, low, high);                                                                  \
  }                                                                                                            \
  bool P##_vector_component_bounded_number_rule::evaluate(const rule_context& c) const {                      \
    return als_in_bounds(COMP, low, high);                                                                     \
  }                                                                                                            \
  bool P##_vector_component_inverse_bounded_number_rule::evaluate(const rule_context& c) const {              \
    return als_out_of_bounds(COMP, low, high);                                                                 \
  }                                                                                                            \
  bool P##_number_param_compare_rule::evaluate(const rule_context& c) const {                                 \
    float a = NUM;                                                                                             \
    return als_compare(op, a, V(c, operand_b));                                                                \
  }                                                                                                            \
  bool P##_number_param_vector_component_compare_rule::evaluate(const rule_context& c) const {                \
    float a = NUM;                                                                                             \
    return als_compare(op, a, VC(c, operand_b, component));                                                    \
  }

// Adds display text to the ten evaluations: component text for the vector number comparison, and
// name and source text for six of the rules. The read expressions are pasted in unevaluated, so c,
// operand and component resolve inside each generated method, to its parameter and its own class's
// fields.
#define ALS_SOURCE_RULES(P, NUM, COMP, HASH, SOURCE)                            \
  ALS_FAMILY_RULES(P, NUM, COMP, HASH)                                         \
  mString P##_vector_component_number_compare_rule::component_text() const {  \
    return vector_component_text(component);                                   \
  }                                                                            \
  ALS_NAME_TEXTS(P##_hash_equal_rule, SOURCE)                                  \
  ALS_NAME_TEXTS(P##_hash_not_equal_rule, SOURCE)                              \
  ALS_NAME_TEXTS(P##_bounded_number_rule, SOURCE)                              \
  ALS_NAME_TEXTS(P##_vector_component_bounded_number_rule, SOURCE)             \
  ALS_NAME_TEXTS(P##_number_param_compare_rule, SOURCE)                        \
  ALS_NAME_TEXTS(P##_number_param_vector_component_compare_rule, SOURCE)

// In these families operand is a name hash, while operand_b is still a variable id read through V
// or VC. For example, an ai number rule with op 2 and value 10 expands to als_compare(op, A(c,
// operand), value); a parameter of 30 gives als_compare(2, 30, 10), which holds.
ALS_SOURCE_RULES(als_state, S(c, operand), SC(c, operand, component), SH(c, operand), "als_state::")
ALS_SOURCE_RULES(ai, A(c, operand), AC(c, operand, component), AH(c, operand), "ai::")
ALS_SOURCE_RULES(target_ai, T(c, operand), TC(c, operand, component), TH(c, operand), "target_ai::")
#undef ALS_SOURCE_RULES

bool upgrade_number_compare_rule::evaluate(const rule_context& c) const {
  // Unlike the fixed-operator rules above, the comparison code comes from the op field, so one
  // class covers every operator.
  return als_compare(op, U(operand), value);
}
bool upgrade_bounded_number_rule::evaluate(const rule_context& c) const {
  return als_in_bounds(U(operand), low, high);
}
bool upgrade_inverse_bounded_number_rule::evaluate(const rule_context& c) const {
  return als_out_of_bounds(U(operand), low, high);
}
// ALS_NAME_TEXTS has to stay defined until here, since this rule uses it directly and not through
// ALS_SOURCE_RULES.
ALS_NAME_TEXTS(upgrade_bounded_number_rule, "upgrade::")
#undef ALS_NAME_TEXTS

// --- inode (N) and interface (I) rules ----------------------------------------------

ALS_FAMILY_RULES(ai_inode, N(c, operand, class_id), NC(c, operand, class_id, component), NH(c, operand, class_id))
ALS_FAMILY_RULES(ifc, I(c, operand, class_id), IC(c, operand, class_id, component), IH(c, operand, class_id))
#undef ALS_FAMILY_RULES

}  // namespace als
