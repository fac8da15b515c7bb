#include "demo_data/demo_effects.h"

#include <iterator>
#include <string>
#include <utility>

#include "core/strings/string_hash.h"
#include "fixtures/anim_data/als_writer.h"
#include "fixtures/effects/efxb_writer.h"
#include "fixtures/effects/ise_library_writer.h"
#include "fixtures/effects/spark_effect_writer.h"
#include "fixtures/packs/apk_writer.h"
#include "fixtures/packs/pack_writer.h"

namespace {

constexpr uint32_t ise_library_type = 101;
// An animation event's value of kind 3 holds a name's hash (the event is
// raised with it as a name).
constexpr uint32_t event_param_name = 3;

// The particle effects by the runtime's names.
constexpr const char* dust_particles = "demo_dust";
constexpr const char* trail_particles = "demo_trail";
constexpr const char* explosion_particles = "demo_blast";
constexpr const char* spark_particles = "demo_sparks";

// What each effect of the library plays.
struct library_effect {
  const char* name;
  const char* particles;
};
const library_effect library_effects[] = {
    {demo_step_effect, dust_particles},       {demo_run_trail_effect, trail_particles},
    {demo_explosion_effect, explosion_particles}, {"red_hit_effect", spark_particles},
    {"black_hit_effect", spark_particles},    {"hit_effect", spark_particles},
};

}  // namespace

void add_demo_particle_effects(apk_writer& level_renderer, const std::vector<efxb_writer::effect>& more) {
  spark_effect_desc dust{dust_particles, 3, 400};
  spark_effect_desc trail{trail_particles, 2, 600, true, 100};
  spark_effect_desc blast{explosion_particles, 24, 900};
  spark_effect_desc sparks{spark_particles, 8, 300};
  std::vector<efxb_writer::effect> effects = {spark_effect(dust), spark_effect(trail), spark_effect(blast),
                                              spark_effect(sparks)};
  effects.insert(effects.end(), more.begin(), more.end());
  efxb_writer::add_effects(level_renderer, effects);
}

std::vector<uint8_t> demo_effect_library_image() {
  ise_library_writer w(static_cast<uint32_t>(std::size(library_effects)));
  for (const library_effect& e : library_effects) w.efx_wrapper(e.name, compute_string_hash(e.particles), {});
  return w.finish();
}

void add_demo_effect_library(pack_writer& level_pack) {
  level_pack.add("demo_effects.json_ise", ise_library_type, demo_effect_library_image());
}

namespace {

als_event_desc named_event(const char* event, float time, const char* name = nullptr) {
  als_event_desc e;
  e.name = compute_string_hash(event);
  e.time = time;
  if (name != nullptr) {
    e.with_param = true;
    e.kind = event_param_name;
    e.value = compute_string_hash(name);
  }
  return e;
}

}  // namespace

void add_demo_hero_effect_events(als_definition_desc& logic) {
  for (als_state_desc& s : logic.base.states) {
    if (s.name == "Idle_Walk_Run") {
      s.events.push_back(named_event("TRAIL_1", 0.02f, demo_run_trail_effect));
      // The step cues ring the step sound; the dust is an effect of its own
      // (the cues' own effects play only on entities whose data replaces
      // them).
      for (const auto& [cue, at] : {std::pair{"FOOTSTEP_L", 0.25f}, std::pair{"FOOTSTEP_R", 0.75f}}) {
        s.events.push_back(named_event(cue, at));
        s.events.push_back(named_event("PLAY_EFFECT", at, demo_step_effect));
      }
    } else if (s.name == "jump" || s.name == "Fall_Land") {
      s.events.push_back(named_event("PLAY_EFFECT", 0.05f, demo_explosion_effect));
    }
  }
}
