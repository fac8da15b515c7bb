// The transition rule classes. Each is the image of its stored record: the
// fields follow the class table word at offset 0 in the order below, 32 bits
// each, without padding, a derived class's fields behind its base's.
//
// The families:
// - number rules compare an ALS variable (or a named source) with a constant
//   (`value`), another variable (`operand_b`) or a range (`low`, `high`);
// - hash rules compare a hashed value with a constant hash or another hash;
// - the vector-component forms take `component` (0-10) of a vector value;
// - the upgrade, state-parameter, AI and target-AI rules read their first
//   field as a parameter (or upgrade) name;
// - the inode and interface rules add `class_id`: an inode kind, or the hash
//   of an entity interface's type name. It lies after the name, except in the
//   bounded forms, where it follows the bounds.
// Ten classes only serve as bases and answer false.
#pragma once

#include <cstddef>
#include <cstdint>

#include "anim/als/rules/als_rules.h"
#include "core/strings/mstring.h"

namespace als {

// The macro brings its own semicolon, so a use takes none. Declaring it gives a class an answer of
// its own; a class without it, such as `constant_number_compare_rule`, inherits the plain false
// and only lends its fields to the classes below it.
#define ALS_RULE_EVALUATE bool evaluate(const rule_context& context) const override;
// The debug texts are virtual methods without data, so giving one to a class changes its class
// table but not the record layout checked at the end of this header.
#define ALS_RULE_OP_TEXT virtual mString operator_text() const;
#define ALS_RULE_COMP_TEXT virtual mString component_text() const;
#define ALS_RULE_NAME_TEXTS \
  virtual mString name_text() const;   \
  virtual mString source_text() const;

// A concrete rule without fields of its own; the extra declarations are its
// debug texts.
#define ALS_RULE(X, BASE, ...)                      \
  class X : public BASE {                           \
    MASH_CLASS(X, "als::" #X, BASE)                 \
                                                    \
   public:                                          \
    ALS_RULE_EVALUATE                               \
    __VA_ARGS__                                     \
  };

// --- constant comparisons (var, value [, component]) --------------------

class constant_number_compare_rule : public transition_rule_base {
  // In each use here the string is the class's qualified name and the last argument its direct
  // base, so renaming a class or moving it under another base has to change this line too.
  MASH_CLASS(constant_number_compare_rule, "als::constant_number_compare_rule", transition_rule_base)

 public:
  // Lies at offset 8, behind the class table word and the base's 32-bit name. A new field in
  // `transition_rule_base` would shift this one and all fields derived from it.
  float value;
};

class vector_component_constant_number_compare_rule : public constant_number_compare_rule {
  MASH_CLASS(vector_component_constant_number_compare_rule, "als::vector_component_constant_number_compare_rule",
             constant_number_compare_rule)

 public:
  // Selects what is read from the vector. For (3, 0, 4) the tests expect 0 to give x = 3, 3 the
  // normalized x = 0.6, 6 the length 5 and 7 the squared length 25. A selector out of range, such
  // as 11, reads 0.
  uint32_t component;
};

// The operator of these twelve rules lies in the class and not in a field, so their records end
// after the constant or the component. Plain and component forms alternate, operator by operator.
// With a NaN on the left the tests expect only the not-equal form to hold.
ALS_RULE(number_compare_equal_rule, constant_number_compare_rule, ALS_RULE_OP_TEXT)
ALS_RULE(vector_component_number_compare_equal_rule, vector_component_constant_number_compare_rule,
         ALS_RULE_OP_TEXT)
ALS_RULE(number_compare_not_equal_rule, constant_number_compare_rule, ALS_RULE_OP_TEXT)
ALS_RULE(vector_component_number_compare_not_equal_rule, vector_component_constant_number_compare_rule,
         ALS_RULE_OP_TEXT)
ALS_RULE(number_compare_greater_than_rule, constant_number_compare_rule, ALS_RULE_OP_TEXT)
ALS_RULE(vector_component_number_compare_greater_than_rule, vector_component_constant_number_compare_rule,
         ALS_RULE_OP_TEXT)
ALS_RULE(number_compare_less_than_rule, constant_number_compare_rule, ALS_RULE_OP_TEXT)
ALS_RULE(vector_component_number_compare_less_than_rule, vector_component_constant_number_compare_rule,
         ALS_RULE_OP_TEXT)
ALS_RULE(number_compare_greater_than_or_equal_to_rule, constant_number_compare_rule, ALS_RULE_OP_TEXT)
ALS_RULE(vector_component_number_compare_greater_than_or_equal_to_rule,
         vector_component_constant_number_compare_rule, ALS_RULE_OP_TEXT)
ALS_RULE(number_compare_less_than_or_equal_to_rule, constant_number_compare_rule, ALS_RULE_OP_TEXT)
ALS_RULE(vector_component_number_compare_less_than_or_equal_to_rule,
         vector_component_constant_number_compare_rule, ALS_RULE_OP_TEXT)

// --- two variables (A, B, op [, component of B [, component of A]]) -------

class param_compare_rule : public transition_rule_base {
  MASH_CLASS(param_compare_rule, "als::param_compare_rule", transition_rule_base)

 public:
  ALS_RULE_EVALUATE
  uint32_t operand_b;
  // Chooses the operator at run time: the tests use 0 for equal, 2 for greater and 3 for less. An
  // unknown code answers false whatever the operands are; 6 is false even for 1 against 1.
  uint32_t op;
};

class vector_component_param_compare_rule : public param_compare_rule {
  MASH_CLASS(vector_component_param_compare_rule, "als::vector_component_param_compare_rule", param_compare_rule)

 public:
  // The selector below sits at offset 16, just as in `vector_param_compare_rule`, but applies to
  // the left operand. The two records have the same shape, so only the class tells which side is
  // the vector.
  ALS_RULE_EVALUATE
  uint32_t component;  // of A
};

class vector_param_compare_rule : public param_compare_rule {
  MASH_CLASS(vector_param_compare_rule, "als::vector_param_compare_rule", param_compare_rule)

 public:
  // Here the left side is a plain number and the right side a vector: with variable 6 = 2 and
  // variable 141 = (3, 0, 4), operator 3 and selector 6 ask whether 2 < 5.
  ALS_RULE_EVALUATE
  uint32_t component;  // of B
};

class vector_component_vector_param_compare_rule : public vector_param_compare_rule {
  MASH_CLASS(vector_component_vector_param_compare_rule, "als::vector_component_vector_param_compare_rule",
             vector_param_compare_rule)

 public:
  // Both sides are vectors. The inherited `component` still belongs to B, so the record holds B's
  // selector (offset 16) before A's (offset 20). The record {141, 142, 2, 10, 2} therefore takes
  // selector 10 of variable 142 and selector 2 of variable 141.
  ALS_RULE_EVALUATE
  uint32_t component_a;
};

// --- hashes ---------------------------------------------------------------

class hash_equal_rule : public transition_rule_base {
  MASH_CLASS(hash_equal_rule, "als::hash_equal_rule", transition_rule_base)

 public:
  // An unset hash variable or a missing named hash reads 0, so a stored hash of 0 holds for a
  // source that is absent.
  ALS_RULE_EVALUATE
  uint32_t hash;
};
// Derives from the equal rule for its `hash` field alone; the answer is its own override. A change
// to the fields of `hash_equal_rule` reaches both, and the named-source hash rules as well.
ALS_RULE(hash_not_equal_rule, hash_equal_rule, ALS_RULE_OP_TEXT)

class hash_param_equal_rule : public transition_rule_base {
  MASH_CLASS(hash_param_equal_rule, "als::hash_param_equal_rule", transition_rule_base)

 public:
  // Two unset variables both read 0 and so count as equal.
  ALS_RULE_EVALUATE
  uint32_t operand_b;
};
ALS_RULE(hash_param_not_equal_rule, hash_param_equal_rule, ALS_RULE_OP_TEXT)

// --- ranges (var, low, high [, component]) --------------------------------

class bounded_number_rule : public transition_rule_base {
  MASH_CLASS(bounded_number_rule, "als::bounded_number_rule", transition_rule_base)

 public:
  // Both bounds belong to the range: for 1 to 2 the values 1, 1.5 and 2 hold and 0.5 does not. NaN
  // lies in no range.
  ALS_RULE_EVALUATE
  float low;
  float high;
};
// Not the exact negation of the bounded rule. The bounds count as outside too, so for 1 to 2 the
// value 1 satisfies both rules, while NaN satisfies neither.
ALS_RULE(inverse_bounded_number_rule, bounded_number_rule)

class vector_component_bounded_number_rule : public bounded_number_rule {
  MASH_CLASS(vector_component_bounded_number_rule, "als::vector_component_bounded_number_rule", bounded_number_rule)

 public:
  ALS_RULE_EVALUATE
  uint32_t component;
};
// Takes `low`, `high` and `component` from the bounded form and keeps the inverse rule's treatment
// of the bounds, applied to the selected component.
ALS_RULE(vector_component_inverse_bounded_number_rule, vector_component_bounded_number_rule)

// --- the bases of the inode and interface rules ---------------------------

class class_constant_number_compare_rule : public transition_rule_base {
  MASH_CLASS(class_constant_number_compare_rule, "als::class_constant_number_compare_rule", transition_rule_base)

 public:
  // Stands between the name and the constant, which moves `value` from offset 8, its place in
  // `constant_number_compare_rule`, to 12. That is why this class cannot share that base.
  uint32_t class_id;
  float value;
  uint32_t op;
};

class class_vector_component_constant_number_compare_rule : public class_constant_number_compare_rule {
  MASH_CLASS(class_vector_component_constant_number_compare_rule,
             "als::class_vector_component_constant_number_compare_rule", class_constant_number_compare_rule)

 public:
  // The component comes last, at offset 20, behind the inherited `op`.
  ALS_RULE_COMP_TEXT
  uint32_t component;
};

class class_hash_compare_rule : public transition_rule_base {
  MASH_CLASS(class_hash_compare_rule, "als::class_hash_compare_rule", transition_rule_base)

 public:
  // One base serves both the equal and the not-equal rule; there is no `op` field, so the derived
  // class decides the sense.
  uint32_t class_id;
  uint32_t hash;
};

class class_bounded_number_rule : public transition_rule_base {
  MASH_CLASS(class_bounded_number_rule, "als::class_bounded_number_rule", transition_rule_base)

 public:
  float low;
  float high;
  // Behind the bounds, at offset 16, unlike the other class-keyed bases, which keep it at 8.
  // Writing it in the usual place would make the kind be read as the lower bound.
  uint32_t class_id;
};

class class_vector_component_bounded_number_rule : public class_bounded_number_rule {
  MASH_CLASS(class_vector_component_bounded_number_rule, "als::class_vector_component_bounded_number_rule",
             class_bounded_number_rule)

 public:
  // Appended after `class_id`, so the record runs name, low, high, class, component.
  ALS_RULE_COMP_TEXT
  uint32_t component;
};

class class_param_compare_rule : public transition_rule_base {
  MASH_CLASS(class_param_compare_rule, "als::class_param_compare_rule", transition_rule_base)

 public:
  uint32_t class_id;
  uint32_t operand_b;
  // Same operator codes as in `param_compare_rule`; the left side is the number read from the
  // inode or interface.
  uint32_t op;
};

class class_vector_component_param_compare_rule : public class_param_compare_rule {
  MASH_CLASS(class_vector_component_param_compare_rule, "als::class_vector_component_param_compare_rule",
             class_param_compare_rule)

 public:
  // The selector applies to the variable `operand_b`, not to the named value: the test for an
  // interface number of 50 against variable 141 with selector 6 compares 50 with the length 5.
  ALS_RULE_COMP_TEXT
  uint32_t component;
};

// --- named sources: name, value, op [, component] -------------------------

// The upgrade, state-parameter, AI and target-AI comparisons with a constant.
#define ALS_NAMED_COMPARE_RULE(X)                            \
  class X : public constant_number_compare_rule {            \
    MASH_CLASS(X, "als::" #X, constant_number_compare_rule)  \
                                                             \
   public:                                                   \
    ALS_RULE_EVALUATE                                        \
    uint32_t op;                                             \
  };
// BASE is the number compare rule of the same source, which already ends in `op`, so the component
// lands at offset 16. A family prefix is pasted before X arrives here, so `#X` yields the full
// name, as in "als::ai_vector_component_number_compare_rule".
#define ALS_NAMED_COMPONENT_COMPARE_RULE(X, BASE) \
  class X : public BASE {                         \
    MASH_CLASS(X, "als::" #X, BASE)               \
                                                  \
   public:                                        \
    ALS_RULE_EVALUATE                             \
    ALS_RULE_COMP_TEXT                            \
    uint32_t component;                           \
  };

// Upgrades have just these three rules, without hash or component forms. The inverse rule derives
// from the general bounded rule and not from the upgrade's, so it shares the fields but declares
// neither of the name texts.
ALS_NAMED_COMPARE_RULE(upgrade_number_compare_rule)
ALS_RULE(upgrade_bounded_number_rule, bounded_number_rule, ALS_RULE_NAME_TEXTS)
ALS_RULE(upgrade_inverse_bounded_number_rule, bounded_number_rule)

// The ten rules of a named source.
#define ALS_SOURCE_FAMILY(P)                                                                              \
  ALS_NAMED_COMPARE_RULE(P##_number_compare_rule)                                                         \
  ALS_NAMED_COMPONENT_COMPARE_RULE(P##_vector_component_number_compare_rule, P##_number_compare_rule)     \
  ALS_RULE(P##_hash_equal_rule, hash_equal_rule, ALS_RULE_NAME_TEXTS)                                     \
  ALS_RULE(P##_hash_not_equal_rule, hash_not_equal_rule, ALS_RULE_NAME_TEXTS)                             \
  ALS_RULE(P##_bounded_number_rule, bounded_number_rule, ALS_RULE_NAME_TEXTS)                             \
  ALS_RULE(P##_inverse_bounded_number_rule, bounded_number_rule)                                          \
  ALS_RULE(P##_vector_component_bounded_number_rule, vector_component_bounded_number_rule, ALS_RULE_NAME_TEXTS) \
  ALS_RULE(P##_vector_component_inverse_bounded_number_rule, vector_component_bounded_number_rule)        \
  ALS_RULE(P##_number_param_compare_rule, param_compare_rule, ALS_RULE_NAME_TEXTS)                        \
  ALS_RULE(P##_number_param_vector_component_compare_rule, vector_param_compare_rule, ALS_RULE_NAME_TEXTS)

ALS_SOURCE_FAMILY(als_state)
ALS_SOURCE_FAMILY(ai)
ALS_SOURCE_FAMILY(target_ai)

// --- inode (class_id: the inode kind) and interface (class_id: the hash of
// the interface's type name) rules ----------------------------------------

// The ten rules of a class-keyed source.
#define ALS_CLASS_FAMILY(P)                                                                                  \
  ALS_RULE(P##_number_compare_rule, class_constant_number_compare_rule)                                      \
  ALS_RULE(P##_vector_component_number_compare_rule, class_vector_component_constant_number_compare_rule)    \
  ALS_RULE(P##_hash_equal_rule, class_hash_compare_rule)                                                     \
  ALS_RULE(P##_hash_not_equal_rule, class_hash_compare_rule)                                                 \
  ALS_RULE(P##_bounded_number_rule, class_bounded_number_rule)                                               \
  ALS_RULE(P##_inverse_bounded_number_rule, class_bounded_number_rule)                                       \
  ALS_RULE(P##_vector_component_bounded_number_rule, class_vector_component_bounded_number_rule)             \
  ALS_RULE(P##_vector_component_inverse_bounded_number_rule, class_vector_component_bounded_number_rule)     \
  ALS_RULE(P##_number_param_compare_rule, class_param_compare_rule)                                          \
  ALS_RULE(P##_number_param_vector_component_compare_rule, class_vector_component_param_compare_rule)

ALS_CLASS_FAMILY(ai_inode)
ALS_CLASS_FAMILY(ifc)

#undef ALS_SOURCE_FAMILY
#undef ALS_CLASS_FAMILY
#undef ALS_NAMED_COMPARE_RULE
#undef ALS_NAMED_COMPONENT_COMPARE_RULE
#undef ALS_RULE
#undef ALS_RULE_NAME_TEXTS
#undef ALS_RULE_COMP_TEXT
#undef ALS_RULE_OP_TEXT
#undef ALS_RULE_EVALUATE

// The stored records' layouts.
static_assert(offsetof(constant_number_compare_rule, value) == 8);
// These offsets hold only where the class table pointer takes four bytes; a build with wider
// pointers stops at these checks instead of misreading the records.
static_assert(offsetof(vector_component_constant_number_compare_rule, component) == 12);
static_assert(offsetof(param_compare_rule, operand_b) == 8 && offsetof(param_compare_rule, op) == 12);
static_assert(offsetof(vector_param_compare_rule, component) == 16);
static_assert(offsetof(vector_component_vector_param_compare_rule, component_a) == 20);
static_assert(offsetof(hash_equal_rule, hash) == 8);
static_assert(offsetof(bounded_number_rule, low) == 8 && offsetof(bounded_number_rule, high) == 12);
static_assert(offsetof(vector_component_bounded_number_rule, component) == 16);
// Name at 4, class at 8, value at 12, operator at 16.
static_assert(offsetof(class_constant_number_compare_rule, op) == 16);
static_assert(offsetof(class_vector_component_constant_number_compare_rule, component) == 20);
static_assert(offsetof(class_hash_compare_rule, hash) == 12);
// Guards the one order that differs: the class after both bounds.
static_assert(offsetof(class_bounded_number_rule, class_id) == 16);
static_assert(offsetof(class_vector_component_bounded_number_rule, component) == 20);
static_assert(offsetof(class_param_compare_rule, operand_b) == 12 && offsetof(class_param_compare_rule, op) == 16);
static_assert(offsetof(class_vector_component_param_compare_rule, component) == 20);
// The named form puts `op` directly behind the constant, at the offset where the unnamed component
// form keeps its component.
static_assert(offsetof(als_state_number_compare_rule, op) == 12);
static_assert(offsetof(ai_vector_component_number_compare_rule, component) == 16);
// The size shows that no padding follows the last field: six words of four bytes, from the class
// table word to `component_a`.
static_assert(sizeof(vector_component_vector_param_compare_rule) == 24);
static_assert(sizeof(ifc_number_param_vector_component_compare_rule) == 24);

}  // namespace als
