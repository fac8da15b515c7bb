/*
 * Builds four constant tables: class names, the hashes of those names, parameter names and the
 * hashes of those. The class pair expands one macro list twice and the parameter pair includes one
 * .inc file twice, each time with a different small macro deciding what an entry turns into. Since
 * both halves of a pair come from the same source in the same order, slot i of a hash table holds
 * the hash of slot i of its name table. The header must come first: without its extern
 * declarations these const arrays would be private to this file.
 */
#include "anim/als/definition/als_class_names.h"

namespace {

// The class names, in one list so the names and their hashes stay together.
#define ALS_CLASS_NAMES(X) \
  X("als::transition_group_base") \
  X("als::cloned_anim_pool") \
  X("als::expression_animation") \
  X("als::expression_animation_entry") \
  X("als::expression_animation_data") \
  X("als::animation_event") \
  X("als::animation_event_with_param") \
  X("als::animation_blend") \
  X("als::animation_blends_list") \
  X("als::state") \
  X("als::category") \
  X("als::state_machine_shared") \
  X("als::layer_state_machine_shared") \
  X("als::scripted_trans_group") \
  X("als::scripted_state") \
  X("als::base_layer_scripted_state") \
  X("als::scripted_category") \
  X("als::transition_rule_base") \
  X("als::constant_number_compare_rule") \
  X("als::vector_component_constant_number_compare_rule") \
  X("als::number_compare_equal_rule") \
  X("als::vector_component_number_compare_equal_rule") \
  X("als::number_compare_not_equal_rule") \
  X("als::vector_component_number_compare_not_equal_rule") \
  X("als::number_compare_greater_than_rule") \
  X("als::vector_component_number_compare_greater_than_rule") \
  X("als::number_compare_less_than_rule") \
  X("als::vector_component_number_compare_less_than_rule") \
  X("als::number_compare_greater_than_or_equal_to_rule") \
  X("als::vector_component_number_compare_greater_than_or_equal_to_rule") \
  X("als::number_compare_less_than_or_equal_to_rule") \
  X("als::vector_component_number_compare_less_than_or_equal_to_rule") \
  X("als::param_compare_rule") \
  X("als::vector_component_param_compare_rule") \
  X("als::vector_param_compare_rule") \
  X("als::vector_component_vector_param_compare_rule") \
  X("als::hash_equal_rule") \
  X("als::hash_not_equal_rule") \
  X("als::hash_param_equal_rule") \
  X("als::hash_param_not_equal_rule") \
  X("als::bounded_number_rule") \
  X("als::inverse_bounded_number_rule") \
  X("als::vector_component_bounded_number_rule") \
  X("als::vector_component_inverse_bounded_number_rule") \
  X("als::class_constant_number_compare_rule") \
  X("als::class_vector_component_constant_number_compare_rule") \
  X("als::class_hash_compare_rule") \
  X("als::class_bounded_number_rule") \
  X("als::class_vector_component_bounded_number_rule") \
  X("als::class_param_compare_rule") \
  X("als::class_vector_component_param_compare_rule") \
  X("als::upgrade_number_compare_rule") \
  X("als::upgrade_bounded_number_rule") \
  X("als::upgrade_inverse_bounded_number_rule") \
  X("als::als_state_number_compare_rule") \
  X("als::als_state_vector_component_number_compare_rule") \
  X("als::als_state_hash_equal_rule") \
  X("als::als_state_hash_not_equal_rule") \
  X("als::als_state_bounded_number_rule") \
  X("als::als_state_inverse_bounded_number_rule") \
  X("als::als_state_vector_component_bounded_number_rule") \
  X("als::als_state_vector_component_inverse_bounded_number_rule") \
  X("als::als_state_number_param_compare_rule") \
  X("als::als_state_number_param_vector_component_compare_rule") \
  X("als::ai_number_compare_rule") \
  X("als::ai_vector_component_number_compare_rule") \
  X("als::ai_hash_equal_rule") \
  X("als::ai_hash_not_equal_rule") \
  X("als::ai_bounded_number_rule") \
  X("als::ai_inverse_bounded_number_rule") \
  X("als::ai_vector_component_bounded_number_rule") \
  X("als::ai_vector_component_inverse_bounded_number_rule") \
  X("als::ai_number_param_compare_rule") \
  X("als::ai_number_param_vector_component_compare_rule") \
  X("als::target_ai_number_compare_rule") \
  X("als::target_ai_vector_component_number_compare_rule") \
  X("als::target_ai_hash_equal_rule") \
  X("als::target_ai_hash_not_equal_rule") \
  X("als::target_ai_bounded_number_rule") \
  X("als::target_ai_inverse_bounded_number_rule") \
  X("als::target_ai_vector_component_bounded_number_rule") \
  X("als::target_ai_vector_component_inverse_bounded_number_rule") \
  X("als::target_ai_number_param_compare_rule") \
  X("als::target_ai_number_param_vector_component_compare_rule") \
  X("als::ai_inode_number_compare_rule") \
  X("als::ai_inode_vector_component_number_compare_rule") \
  X("als::ai_inode_hash_equal_rule") \
  X("als::ai_inode_hash_not_equal_rule") \
  X("als::ai_inode_bounded_number_rule") \
  X("als::ai_inode_inverse_bounded_number_rule") \
  X("als::ai_inode_vector_component_bounded_number_rule") \
  X("als::ai_inode_vector_component_inverse_bounded_number_rule") \
  X("als::ai_inode_number_param_compare_rule") \
  X("als::ai_inode_number_param_vector_component_compare_rule") \
  X("als::ifc_number_compare_rule") \
  X("als::ifc_vector_component_number_compare_rule") \
  X("als::ifc_hash_equal_rule") \
  X("als::ifc_hash_not_equal_rule") \
  X("als::ifc_bounded_number_rule") \
  X("als::ifc_inverse_bounded_number_rule") \
  X("als::ifc_vector_component_bounded_number_rule") \
  X("als::ifc_vector_component_inverse_bounded_number_rule") \
  X("als::ifc_number_param_compare_rule") \
  X("als::ifc_number_param_vector_component_compare_rule") \
  X("als::als_meta_anim_base") \
  X("als::als_nal_meta_anim") \
  X("als::als_meta_anim_by_filename") \
  X("als::als_meta_linear_blend") \
  X("als::als_meta_anim_swing") \
  X("als::motion_compensator") \
  X("als::use_anim_only") \
  X("als::simple_orientation") \
  X("als::simple_orientation_on_foot") \
  X("als::strict_simple_orientation") \
  X("als::strafe_mocomp") \
  X("als::strafe_mocomp_on_foot") \
  X("als::relative_strafe_mocomp") \
  X("als::relative_strafe_mocomp_on_foot") \
  X("als::direct_mocomp") \
  X("als::move_and_face") \
  X("als::move_and_face_no_anim_movement") \
  X("als::wall_recover_move_and_face") \
  X("als::combat_move_and_face") \
  X("als::momentum_combat_move_and_face") \
  X("als::swing_attack_move_and_face") \
  X("als::combat_move_only") \
  X("als::combat_move_and_face_with_attack") \
  X("als::combat_face_only") \
  X("als::combat_face_only_with_attack") \
  X("als::action_move_and_face") \
  X("als::action_move_only") \
  X("als::action_face_only") \
  X("als::signal_move_and_face") \
  X("als::signal_move_only") \
  X("als::signal_face_only") \
  X("als::constant_move_and_face") \
  X("als::sync_move_and_face") \
  X("als::momentum_sync_move_and_face") \
  X("als::sturn_sync_move_and_face") \
  X("als::momentum_grapple_unsynched") \
  X("als::constant_move_only") \
  X("als::constant_face_only") \
  X("als::biped_physics_mocomp") \
  X("als::velocity_orientation") \
  X("als::initial_velocity_orientation") \
  X("als::initial3D_velocity_orientation") \
  X("als::dvx_crawl_transition") \
  X("als::crawl_transition") \
  X("als::relative_orientation") \
  X("als::vertical_orientation") \
  X("als::input_orientation") \
  X("als::ikcrawl_mocomp") \
  X("als::relative_orientation_on_foot") \
  X("als::wallsprint_mocomp") \
  X("als::towed_orientation") \
  X("als::combat_pole_swing_attach") \
  X("als::attach_hand_to_point") \
  X("als::constant_move_hand_to_point") \
  X("als::combat_radial_move_and_face") \
  X("animation_add_on") \


}  // namespace

// An entry becomes its string literal and a comma, so X("als::state"), tenth in the list, fills
// slot 9. Slots follow the list and nothing sorts them by name or hash, so a search here cannot
// assume an order. als_class_name_count has to change together with the list: more entries than
// the count do not compile, but fewer compile quietly and leave null pointers at the end, which a
// loop up to the count would meet.
const char* const als_class_names[als_class_name_count] = {
#define ALS_CLASS_TEXT(name) name,
    ALS_CLASS_NAMES(ALS_CLASS_TEXT)
#undef ALS_CLASS_TEXT
};

// The same literals go through the hash, so slot 9 holds mash_name_hash("als::state"), the value
// the state class itself carries as mash_class_hash. The class spells its name separately, so a
// rename has to be made in both places or the two hashes part. The header already uses the hash
// function in constexpr values, so this table is constant data too, ready before the constructors
// of global objects run.
const uint32_t als_class_name_hashes[als_class_name_count] = {
#define ALS_CLASS_HASH(name) mash_name_hash(name),
    ALS_CLASS_NAMES(ALS_CLASS_HASH)
#undef ALS_CLASS_HASH
};

const char* const als_param_names[als_param_name_count] = {
#define ALS_PARAM(name) #name,
#include "anim/als/definition/als_param_names.inc"
#undef ALS_PARAM
};

// Hashes the same stringised names, so the slot whose name is "script_exe" holds the value of
// als_param::script_exe. Code that knows the parameter when it is written can use the constant;
// this table serves code that walks the parameters by index and wants the text beside the hash.
// Adding a parameter means one new line in the .inc file and als_param_name_count raised by one;
// if the count runs ahead of the file, the last slots hold a zero hash and a null name.
const uint32_t als_param_name_hashes[als_param_name_count] = {
#define ALS_PARAM(name) mash_name_hash(#name),
#include "anim/als/definition/als_param_names.inc"
#undef ALS_PARAM
};
