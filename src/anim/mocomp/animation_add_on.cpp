/*
 * Keeps one process-wide list of add-ons and walks it once per update under the same lock that
 * guards adding and removing. Two thin helpers forward to the animation controller and the scene
 * player.
 */
#include "anim/mocomp/animation_add_on.h"

#include <algorithm>
#include <vector>

#include "anim/scene/scene_anim_player.h"
#include "core/locks/recursive_lock.h"
#include "entity/actor/actor.h"

namespace {

struct animation_add_on_registry {
  std::vector<animation_add_on*> add_ons;
  recursive_lock lock{};
};

animation_add_on_registry& registry() {
  // Built on first use, so even a registration during static initialisation finds a live registry.
  static animation_add_on_registry r;
  return r;
}

}  // namespace

void animation_add_on::update(float) {}

void animation_add_on_register(animation_add_on* add_on) {
  animation_add_on_registry& r = registry();
  recursive_lock_guard guard(&r.lock);
  r.add_ons.push_back(add_on);
}

void animation_add_on_unregister(animation_add_on* add_on) {
  animation_add_on_registry& r = registry();
  recursive_lock_guard guard(&r.lock);
  r.add_ons.erase(std::remove(r.add_ons.begin(), r.add_ons.end(), add_on), r.add_ons.end());
}

void animation_add_on_update_all(float dt) {
  animation_add_on_registry& r = registry();
  // Held for the whole walk: another thread's unregister waits, and once it returns no pass is
  // still calling that add-on.
  recursive_lock_guard guard(&r.lock);
  // By index: an add-on registered from inside an update must not leave the
  // walk reading a moved array.
  for (size_t i = 0; i < r.add_ons.size(); ++i) r.add_ons[i]->update(dt);
}

uint32_t animation_controller_play_base_layer(animation_controller_handle* handle, const nalAnim* anim,
                                              const als::als_meta_anim_base* meta, float start_time,
                                              float blend_time, uint32_t mirrored, uint32_t flag,
                                              als::animation_logic_system* system, als::state_machine* machine,
                                              uint8_t looping) {
  // The 0 after flag is the layer index.
  return handle->start_animation(anim, meta, start_time, blend_time, mirrored, flag, 0, system, machine, looping);
}

void anim_player_run_to_end(scene_anim_player& player) {
  // The step is the full length wherever playback stands, not just the remainder.
  scene_animation_update(player, scene_animation_length(player.playback));
  player.ran_to_end = 1;
}
