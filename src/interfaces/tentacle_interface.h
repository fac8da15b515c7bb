#pragma once
// tentacle_interface (interface type 21): the tentacles of a conglomerate (a
// mutated creature). Loaded with the creature's data, it describes each
// tentacle: the member or bone names its control points sit at, its widths,
// material, render kinds and tube layers. When the owner is set it makes one
// polytube per tentacle along those members and shapes it; after that the
// tubes are world entities, and each frame the tentacles' extension
// percentages (driven by float parameters of the owner's animation state and
// by scripts) lay, scale, show, hide and dress them with their effects.

#include <cstddef>
#include <cstdint>

#include "interfaces/base/interfaces_game.h"
#include "core/strings/mstring.h"
#include "core/strings/string_hash.h"
#include "entity/polytube/tube_layer.h"
#include "interfaces/base/conglomerate_interface.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/mash/mash_vector.h"

class polytube;
struct world_entity_list;

// What the tentacle code reads of areas above the interfaces: the owner's
// animation, the cut-scene player, and the world's entity list the tubes are
// made in and destroyed through. The defaults answer as an owner with no
// animation state, no cut scene playing and no world (tubes are then freed
// directly). They are members of interfaces_game
// (interfaces/base/interfaces_game.h).

// Parameters "TENTACLE_1" to "TENTACLE_16" drive the first sixteen tentacles.
inline constexpr uint32_t tentacle_param_count = 16;

class tentacle_interface : public conglomerate_interface {
  MASH_CLASS_GLUE(tentacle_interface, "tentacle_interface", conglomerate_interface)

 public:
  // One tentacle: what the data describe, then the frame's state.
  class tentacle_info : public mash_virtual_base {
    MASH_CLASS_GLUE(tentacle_info, "tentacle_interface::tentacle_info", mash_virtual_base)

   public:
    // A run-time description (tests, tools): white, no points, no layers.
    tentacle_info();
    explicit tentacle_info(mash_in_place_t t) : mash_virtual_base(t), material_text(mString::in_place_tag{}) {}
    ~tentacle_info() override;

    void post_unmash() override;
    void release_members() override;
    void unmash(mash_info& info, void* owner, uint32_t section) override;

    // The material by name: its text and hash.
    void set_material(const char* name);

    uint32_t material;           // 4: hash of material_text
    mString material_text;       // 8
    float start_width;           // 20
    float end_width;             // 24
    // The extension percentages: the loaded default, and the target,
    // current and start values a load sets from it.
    float default_pct;           // 28
    float target_pct;            // 32
    float current_pct;           // 36
    float start_pct;             // 40
    mash_vector<uint32_t> point_names;         // 44: member or bone name hashes
    mash_vector<entity_base*> point_members;   // 60: resolved with the owner; null when not found
    mash_vector<tube_layer_description> layers;  // 76: none builds one plain layer
    uint32_t render_kind_a;      // 92
    uint32_t render_kind_b;      // 96
    uint8_t open_end_minus_one;  // 100: widths spread over count - 2 steps
    uint8_t pointed_end;         // 101
    uint8_t pointed_start;       // 102
    uint8_t collide;             // 103
    float last_param;            // 104: the state parameter's last value
    uint32_t effect_name;        // 108: looping effect while out; 0 none
    uint8_t keep;                // 112: kept out this frame
    uint8_t changed;             // 113: written by an animation event
    uint8_t pad_[2];
  };

  // A run-time interface (tests, tools): no tentacles, registered.
  tentacle_interface();
  explicit tentacle_interface(mash_in_place_t t) : conglomerate_interface(t) {}
  ~tentacle_interface() override;

  void post_unmash() override;
  // Destroys the tubes through the world and leaves the registry.
  void release_members() override;
  void unmash(mash_info& info, void* owner, uint32_t section) override;

  uint32_t get_type_id() const override { return interface_type_tentacle; }
  // Makes and shapes one tube per tentacle along the owner's members. A new
  // owner first lets the tubes of the previous one go.
  entity_base* set_owner(entity_base* e) override;

  // Adds a run-time description (taken over) before the owner is set.
  void add_tentacle(tentacle_info* info);
  uint32_t tentacle_count() const { return tentacles.size(); }
  tentacle_info* info(uint32_t i) const { return i < tentacles.size() ? tentacles[i] : nullptr; }
  void set_kept_range(uint32_t first, uint32_t count);

  // Widths, layers, render kinds, collision and material of every tube.
  void shape_tubes();
  // Dresses any polytube like the tentacle at style_index (the web tubes
  // that scripts set up); a negative radius takes that tentacle's start
  // width. An index without a tentacle styles nothing.
  void style_web_tube(polytube* tube, float radius);
  // Which tentacle's styling style_web_tube uses; an applied variant
  // replaces it with its own tentacle value.
  void set_style_index(uint32_t index);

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
  // Stops every tube's playing effect; the next visible update starts it again.
  void stop_effects();
  // Starts the named effect once on the tentacle's tube.
  void play_effect(uint32_t i, string_hash name);

  // The tentacle's polytube, or null before the owner is set.
  polytube* tube(uint32_t i) const { return i < tubes.size() ? tubes[i] : nullptr; }
  uint32_t end_target(uint32_t i) const { return i < end_targets.size() ? end_targets[i] : 0; }
  uint32_t effect_id(uint32_t i) const { return i < effect_ids.size() ? effect_ids[i] : 0; }

  mash_ptr_vector<tentacle_info> tentacles;  // 12
  mash_vector<polytube*> tubes;              // 32
  mash_vector<uint32_t> end_targets;         // 48: entity handles
  mash_vector<uint32_t> effect_ids;          // 64: 0 = none playing
  uint32_t style_index;                      // 80
  uint32_t tentacle_count_at_start;          // 84
  // Run time.
  uint8_t retract;                           // 88
  uint8_t pad_89[3];
  uint32_t kept_first;                       // 92
  uint32_t kept_count;                       // 96

 private:
  void release_tubes();
  void reset_run_state();
  void stop_effect(uint32_t i);
};

static_assert(sizeof(tentacle_interface::tentacle_info) == 116);
static_assert(offsetof(tentacle_interface::tentacle_info, material_text) == 8);
static_assert(offsetof(tentacle_interface::tentacle_info, default_pct) == 28);
static_assert(offsetof(tentacle_interface::tentacle_info, point_names) == 44);
static_assert(offsetof(tentacle_interface::tentacle_info, point_members) == 60);
static_assert(offsetof(tentacle_interface::tentacle_info, layers) == 76);
static_assert(offsetof(tentacle_interface::tentacle_info, render_kind_a) == 92);
static_assert(offsetof(tentacle_interface::tentacle_info, open_end_minus_one) == 100);
static_assert(offsetof(tentacle_interface::tentacle_info, collide) == 103);
static_assert(offsetof(tentacle_interface, tentacles) == 12);
static_assert(offsetof(tentacle_interface, tubes) == 32);
static_assert(offsetof(tentacle_interface, end_targets) == 48);
static_assert(offsetof(tentacle_interface, effect_ids) == 64);
static_assert(offsetof(tentacle_interface, style_index) == 80);
static_assert(offsetof(tentacle_interface, tentacle_count_at_start) == 84);
static_assert(sizeof(tentacle_interface) == 100);

// Every live tentacle interface whose owner is there and not marked for
// removal, advanced once per frame by the world frame with the dt given.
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

void bind_tentacle_mash_classes();
