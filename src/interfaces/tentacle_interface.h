#pragma once
// tentacle_interface (interface type 21): the tentacles of a conglomerate (a
// mutated creature). Each tentacle is a polytube whose control points follow
// a chain of the owner's member entities, and an extension percentage that
// float parameters of the owner's current animation state and scripts drive.
// Each frame the percentages move towards their targets and the polytubes
// are laid along their chains, shown, hidden and given their effects.
//
// TODO(interfaces): the loaded form of the interface and its tentacle
// descriptions, and the set-up that creates and styles the polytubes when
// the owner is set; until then tentacles are added with add_tentacle.

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "interfaces/conglomerate_interface.h"

class polytube;

// What the tentacle steps read of the owner's animation and of the cut-scene
// player, which sit in areas above the interfaces. The defaults answer as
// an owner with no animation state and no cut scene playing.
struct tentacle_interface_services {
  // Whether the owner's animation layer has a current state.
  bool (*has_anim_state)(entity_base* owner);
  // A float parameter of that state by name hash: its value and the second
  // value the lookup gives; false when the state has no such parameter.
  // TODO(anim): the state's float parameter lookup.
  bool (*state_float_param)(entity_base* owner, uint32_t name_hash, float* value, float* second);
  bool (*cut_scene_playing)();
};
extern service_table<tentacle_interface_services> tentacle_interface_hooks;

// Parameters "TENTACLE_1" to "TENTACLE_16" drive the first sixteen tentacles.
inline constexpr uint32_t tentacle_param_count = 16;

class tentacle_interface : public conglomerate_interface {
 public:
  using mash_base_class = conglomerate_interface;
  static constexpr uint32_t mash_class_hash = mash_name_hash("tentacle_interface");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override { return mash_chain_has<conglomerate_interface>(hash); }
  uint32_t get_size() const override { return sizeof(tentacle_interface); }

  // One tentacle's state.
  struct tentacle_info {
    float default_pct = 0.0f;
    float target_pct = 0.0f;
    float current_pct = 0.0f;
    float start_pct = 0.0f;
    float last_param = 0.0f;
    string_hash effect_name;
    uint8_t keep = 0;     // kept out this frame
    uint8_t changed = 0;  // written by an animation event
  };

  // Joins the registry the world frame walks; leaves it when destroyed.
  tentacle_interface();
  ~tentacle_interface() override;
  tentacle_interface(const tentacle_interface&) = delete;
  tentacle_interface& operator=(const tentacle_interface&) = delete;

  // Named as its owner kind, "conglomerate", at owner level 4.
  uint32_t get_type_id() const override { return interface_type_tentacle; }

  // A tentacle drawn by the polytube, laid along the chain of member
  // entities (handles, the first at the polytube's first point). Its index.
  uint32_t add_tentacle(polytube* tube, const std::vector<uint32_t>& chain, float default_pct);
  uint32_t tentacle_count() const { return static_cast<uint32_t>(infos.size()); }
  void set_kept_range(uint32_t first, uint32_t count);

  // ---- the frame ----
  void frame_advance(float dt);
  void gate_by_state();
  void blend_by_state(float dt);
  void approach_targets(float dt);
  void update_tentacle(uint32_t i, bool visible);
  void reset_to_defaults();

  // ---- script setters; an index without a tentacle changes nothing ----
  void set_end_target(uint32_t i, uint32_t entity_handle);
  void set_default_pct(uint32_t i, float pct);
  void set_effect(uint32_t i, string_hash name);

  // The tentacle's polytube, or null when it is gone.
  polytube* tube(uint32_t i) const;

  // Which tentacle's styling style_web_tube dresses tubes with; an applied
  // variant replaces it with its own tentacle value.
  void set_style_index(uint32_t index);

  std::vector<tentacle_info> infos;
  std::vector<uint32_t> tubes;                 // polytube handles
  std::vector<std::vector<uint32_t>> chains;   // member-entity handles per tentacle
  std::vector<uint32_t> end_targets;           // entity handles
  std::vector<uint32_t> effect_ids;            // 0 = none playing
  uint8_t retract = 0;
  uint32_t style_index = 0;
  uint32_t kept_first = 0;
  uint32_t kept_count = 0;
};

// Every live tentacle interface, advanced once per frame by the world frame.
void tentacle_interfaces_frame_advance(float dt);
uint32_t tentacle_interface_registry_count();

// What an animation event ("TENTACLE_1" to "TENTACLE_16") writes: the
// interface's first record index and its record count (false without a
// tentacle interface), and the write of one record: target and start set
// to the value, the last parameter value cleared, the changed mark set.
bool tentacle_interface_span(entity_base* e, uint32_t* first, uint32_t* count);
void tentacle_interface_write(entity_base* e, uint32_t record, float value);

// The tentacle interface of an entity, or null.
tentacle_interface* entity_tentacle_interface(const entity_base* e);
