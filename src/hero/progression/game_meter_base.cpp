/*
 * Keeps a value between a lower and an upper bound and reports it as a fraction of that range.
 * Loading revives the nested behaviour in place and attaches it to the meter, and release undoes
 * this in reverse. The base setters end in a clamp, while the experience variants bank what goes
 * past the top. Calls that change a meter assert that they are off the job worker threads.
 */
#include "hero/progression/game_meter_base.h"

#include <cassert>

#include "core/jobs/job_queue.h"
#include "hero/progression/meter_behavior.h"
#include "hero/progression/meter_manager.h"
#include "interfaces/damage/damage_interface.h"
#include "resources/mash/mash_object.h"

bool meter_thread_ok() { return !jq_on_worker_thread(); }

game_meter_base::~game_meter_base() { owner = nullptr; }

void game_meter_base::unmash(mash_info& info, void* owner_object, uint32_t section) {
  list.unmash_count(info, this, section);
  list.unmash(info, this, section);
  mash_read_object_pointer<meter_behavior>(behavior, info, this, section);
}

void game_meter_base::post_unmash() {
  assert(meter_thread_ok());
  // The loaded words of the two run-time pointers are not pointers yet.
  owner = nullptr;
  active_behavior = nullptr;
  if (behavior == nullptr) return;
  // The pointer handed back replaces the loaded one, so the attach below and the later release
  // work on the constructed object.
  behavior = static_cast<meter_behavior*>(mash_construct_loaded(behavior));
  active_behavior = behavior;
  active_behavior->attach(this);
}

void game_meter_base::release_members() {
  assert(meter_thread_ok());
  owner = nullptr;
  // Detaching comes first, while the behaviour and the list still hold their contents.
  if (active_behavior != nullptr) active_behavior->detach();
  active_behavior = nullptr;
  list.release();
  // The behaviour lies in the meter's loaded data: released, never freed.
  if (behavior != nullptr) behavior->release_members();
  behavior = nullptr;
}

void game_meter_base::clamp() {
  if (value > max_value) value = max_value;
  // Tested last, so the lower bound wins if the bounds are crossed.
  if (min_value > value) value = min_value;
}

float game_meter_base::fraction() const {
  const float range = max_value - min_value;
  // An empty or inverted range, or a NaN one, gives 0 and never reaches the division.
  if (!(range > 0.0f)) return 0.0f;
  return (value - min_value) / range;
}

bool game_meter_base::is_full() const { return max_value - min_value > 0.0f && fraction() >= 1.0f; }

void game_meter_base::set_owner(entity_base* e) {
  assert(meter_thread_ok());
  owner = e;
}

void game_meter_base::set_value(float v) {
  assert(meter_thread_ok());
  value = v;
  clamp();
}

void game_meter_base::add(float d) {
  assert(meter_thread_ok());
  value = value + d;
  clamp();
}

void game_meter_base::subtract(float d) {
  assert(meter_thread_ok());
  value = value - d;
  clamp();
}

void game_meter_base::set_max(float v) {
  assert(meter_thread_ok());
  max_value = v;
  // A maximum below the minimum swaps the two: with bounds 10 to 50, setting 4 gives 4 to 10, and
  // a value of 30 drops to 10.
  if (min_value > v) {
    max_value = min_value;
    min_value = v;
  }
  clamp();
}

void health_meter::set_owner(entity_base* e) {
  assert(meter_thread_ok());
  if (e != nullptr) {
    set_value(initial_value);
    if (damage_interface* damage = damage_interface_of(e)) {
      // The cast drops the fraction: 99.7 becomes 99 hit points.
      const int32_t hit_points = static_cast<int32_t>(initial_value);
      damage->hit_points.set_maximum(hit_points);
      damage->set_hit_points(hit_points, false, nullptr, nullptr);
    }
  }
  owner = e;
}

void unified_xp_meter::add(float d) {
  assert(meter_thread_ok());
  if (is_full()) {
    overflow += d;
  } else if (value + d >= max_value) {
    // At 90 of 100, a gain of 25 banks 15 and leaves the value at 100.
    overflow += (value + d) - max_value;
    value = max_value;
  } else {
    game_meter_base::add(d);
  }
}

uint32_t dual_xp_meter::get_meter_type() const { return static_cast<uint32_t>(meter_type); }

void dual_xp_meter::add(float d) {
  unified_xp_meter::add(d);
  // The unified meter gets half of every suit's gain.
  game_meter_base* unified = g_meter_manager != nullptr ? g_meter_manager->find_meter(meter_type_unified_xp) : nullptr;
  // Half of the whole gain is passed on, even if this meter was full. The test against this keeps
  // a meter from crediting itself twice.
  if (unified != nullptr && unified != this) unified->add(d * 0.5f);
}

void bind_meter_mash_classes() {
  mash_bind_class<quell_meter>();
  mash_bind_class<dvx_meter>();
  mash_bind_class<health_meter>();
  mash_bind_class<unified_xp_meter>();
  mash_bind_class<dual_xp_meter>();
  mash_bind_class<base_quell_meter_behavior>();
  mash_bind_class<red_quell_meter_behavior>();
  mash_bind_class<black_quell_meter_behavior>();
  mash_bind_class<red_health_meter_behavior>();
  mash_bind_class<black_health_meter_behavior>();
  mash_bind_class<dvx_meter_behavior>();
  mash_bind_class<unified_xp_meter_behavior>();
  mash_bind_class<dual_xp_meter_behavior>();
}
