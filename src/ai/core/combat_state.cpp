#include "ai/core/combat_state.h"

#include <new>

#include "ai/core/combo_move_data.h"
#include "core/memory/heap.h"

// TODO(combat): bodies below are neutral until the move machinery lands.

combat_state::combat_state()
    : throw_target(0),
      move_script_instance(0),
      sync_target(0),
      flags_a{},
      pad_a_(0),
      flags_b{},
      pad_b_{},
      records(nullptr),
      move_args{},
      chain_size(0),
      move(nullptr),
      weapons{},
      move_weapons(&weapons),
      attack_applied(0),
      direct_hit{},
      in_move(0) {
  void* block = heap_alloc(2 * sizeof(combat_state_record));
  if (block != nullptr) {
    records = static_cast<combat_state_record*>(block);
    for (uint32_t i = 0; i < 2; ++i) ::new (&records[i]) combat_state_record();
  }
}

combat_state::~combat_state() {
  // The records destroy trivially: only their block is freed.
  if (records != nullptr) heap_free(records);
  records = nullptr;
  attack_sound.clear();
}

void combat_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                            uint32_t a) {
  enhanced_state::activate(m, n, previous, a);
}

void combat_state::deactivate(const state_graph_node* next) { enhanced_state::deactivate(next); }

uint32_t combat_state::frame_advance(float dt) { return enhanced_state::frame_advance(dt); }

void combat_state::begin_move(const combo_move_data* m, uint32_t) { move = m; }
void combat_state::release_targets() { target_list.clear(); }
int32_t combat_state::get_damage_type(const combo_move_data*) { return 3; }
int32_t combat_state::get_damage(const combo_move_data*, entity_base*) { return 0; }
bool combat_state::hit_target(entity_base*, const combo_move_data*, uint32_t, uint32_t, uint32_t) { return false; }
bool combat_state::apply_move_momentum(const combo_move_data*) { return false; }
bool combat_state::direct_hit_a(entity_base*, int32_t) { return false; }
bool combat_state::direct_hit_b(entity_base*, int32_t) { return false; }
void combat_state::update_destination_params(als_inode*, const combo_move_data*) {}
void combat_state::update_facing_param(als_inode*, const combo_move_data*) {}
void combat_state::update_up_param(als_inode*, const combo_move_data*) {}
void combat_state::update_target_params(als_inode*, const combo_move_data*) {}
void combat_state::fill_move_args(const combo_move_data*, als_inode*, float) {}
void combat_state::set_move_animation(als_inode*, uint32_t) {}
void combat_state::add_target(entity_handle handle) { target_list.push_back({handle}); }
void combat_state::clear_targets() { target_list.clear(); }
const combo_move_data* combat_state::current_move_data() const { return move; }

bool combat_target_test(entity_base*, entity_base*) { return false; }
bool combat_target_in_grapple_grab(entity_base*) { return false; }
bool combat_target_in_tackle_grab(entity_base*) { return false; }
bool combat_target_allows_momentum(entity_base*, entity_base*) { return false; }
bool combat_target_allows_old_web_fire(entity_base*) { return false; }
