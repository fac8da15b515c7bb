/*
 * Hands out a limited number of permissions per pass to AI cores waiting in two queues, one for
 * strategy and one for tactics. A pass first brings its queue in line with the cores' flags, then
 * ages, scores and sorts what is left, and writes the allowed flag of each queued core that has a
 * flag set. Scores come from squared distance to the camera, visibility and the engage flag.
 * Entries hold plain core pointers that the passes dereference, so a core must be forgotten here
 * before it is destroyed.
 */
#include "ai/framework/ai_schedulers.h"

#include <algorithm>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_flag_set.h"
#include "ai/slim/ai_flag_dictionary.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "render/entity_draw/camera_render_globals.h"

namespace {

struct flag_names {
  int32_t needs_tactics, considering_tactics, allowed_to_tactics, considering_strategy, allowed_to_strategy,
      engage_flag;
};

// The names are looked up once, on the first call; later calls reuse the stored indices.
const flag_names& flags() {
  static const flag_names f = [] {
    ai_flag_dictionary* d = ai_flag_dictionary::instance();
    auto find = [d](const char* name) { return d->find(compute_string_hash(name), true); };
    return flag_names{find("needs_tactics"),        find("considering_tactics"), find("allowed_to_tactics"),
                      find("considering_strategy"), find("allowed_to_strategy"), find("engage_flag")};
  }();
  return f;
}

void score_sort_grant(ai_schedule_queue& q, int32_t allowed) {
  const vector3d ref = ai_reference_point();
  for (ai_schedule_entry& e : q.entries) {
    // Waiting raises the sort key so that low scorers get their turn: a new entry competes with
    // age 1, then 2 if passed over, and starts again from 1 after a grant.
    e.age += 1.0f;
    actor* a = e.core->get_actor();
    bool on_screen = false;
    // A core without an actor counts as far away and off screen, so only the engage bonus can lift
    // its score above 0.
    float d2 = ai_schedule_far_d2;
    if (a != nullptr) {
      on_screen = !a->is_culled();
      vector3d at;
      a->get_abs_position(at);
      const float x = at.x - ref.x, y = at.y - ref.y, z = at.z - ref.z;
      d2 = x * x + y * y + z * z;
    }
    ai_flag_set* f = ai_core_basic_flags(e.core);
    e.score = ai_schedule_score(d2, on_screen, f != nullptr && f->get(flags().engage_flag));
  }
  // Highest sum first; equal sums keep their order from the last pass, with newcomers behind.
  std::stable_sort(q.entries.begin(), q.entries.end(), [](const ai_schedule_entry& a, const ai_schedule_entry& b) {
    return a.score + a.age > b.score + b.age;
  });
  for (size_t i = 0; i < q.entries.size(); ++i) {
    ai_schedule_entry& e = q.entries[i];
    ai_flag_set* f = ai_core_basic_flags(e.core);
    const bool granted = i < ai_schedule_grants;
    if (f != nullptr) f->set(allowed, granted);
    if (granted) e.age = 0.0f;
  }
}

// The next link is read after the visit, so a visitor must not unlink or free the core it is
// given.
template <typename F>
void for_each_scheduled_core(F&& visit) {
  for (const ai_core_link* l = ai_active_list.head; l != nullptr; l = l->next) visit(l->core);
  for (const ai_core_link* l = ai_light_list.head; l != nullptr; l = l->next)
    if (!l->core->is_suspended()) visit(l->core);
}

}  // namespace

bool ai_schedule_queue::contains(const ai_core* core) const {
  return std::any_of(entries.begin(), entries.end(), [core](const ai_schedule_entry& e) { return e.core == core; });
}

bool ai_schedule_queue::remove(const ai_core* core) {
  auto it = std::find_if(entries.begin(), entries.end(), [core](const ai_schedule_entry& e) { return e.core == core; });
  if (it == entries.end()) return false;
  entries.erase(it);
  return true;
}

ai_schedule_queue& ai_strategy_queue() {
  static ai_schedule_queue q;
  return q;
}

ai_schedule_queue& ai_tactics_queue() {
  static ai_schedule_queue q;
  return q;
}

// Falls linearly with squared distance: the full base up to the near bound, half of it midway
// between the squared bounds, 0 from the far bound on. The bounds must differ.
float ai_schedule_score(float d2, bool on_screen, bool engaged) {
  const float clamped = std::clamp(d2, ai_schedule_near_d2, ai_schedule_far_d2);
  const float base = on_screen ? ai_schedule_on_screen_base : ai_schedule_off_screen_base;
  float score = (1.0f - (clamped - ai_schedule_near_d2) / (ai_schedule_far_d2 - ai_schedule_near_d2)) * base;
  if (engaged) score += ai_schedule_engage_bonus;
  return score;
}

vector3d ai_reference_point() { return camera_position(); }

void ai_strategy_pass() {
  ai_schedule_queue& q = ai_strategy_queue();
  for_each_scheduled_core([&](ai_core* core) {
    ai_flag_set* f = ai_core_basic_flags(core);
    if (f == nullptr || !f->get(flags().considering_strategy)) return;
    q.remove(core);
    f->set(flags().considering_strategy, false);
  });
  score_sort_grant(q, flags().allowed_to_strategy);
}

void ai_tactics_pass() {
  ai_schedule_queue& q = ai_tactics_queue();
  for_each_scheduled_core([&](ai_core* core) {
    ai_flag_set* f = ai_core_basic_flags(core);
    if (f == nullptr) return;
    const bool wants = f->get(flags().needs_tactics) && core->alive != 0;
    const bool queued = f->get(flags().considering_tactics);
    // The considering flag mirrors queue membership, which keeps a core from being queued twice.
    if (!queued && wants) {
      q.entries.push_back({core, 0.0f, 0.0f});
      f->set(flags().considering_tactics, true);
    } else if (queued && !wants) {
      q.remove(core);
      f->set(flags().considering_tactics, false);
    }
  });
  score_sort_grant(q, flags().allowed_to_tactics);
}

void ai_schedulers_forget(ai_core* core) {
  // Both removals come before the null check, so a core without flags still leaves the queues.
  const bool in_strategy = ai_strategy_queue().remove(core);
  const bool in_tactics = ai_tactics_queue().remove(core);
  ai_flag_set* f = ai_core_basic_flags(core);
  if (f == nullptr) return;
  if (in_strategy) f->set(flags().considering_strategy, false);
  if (in_tactics) f->set(flags().considering_tactics, false);
}
