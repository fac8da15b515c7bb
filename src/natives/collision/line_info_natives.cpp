/*
 * Backs each script line object with a heap-allocated line_info whose address, as a 32-bit word,
 * is the script's value. Creation records that word in the calling instance's owned list, and the
 * natives that take a line look the word up there before touching memory, so a failed lookup
 * becomes false, zero or no action. A check turns its numeric kind into a pair of filters, then
 * runs at once, queues, or tests a sphere; the outcome stays on the line for the getters. The
 * release hook deletes whatever lines an instance still holds when its owned objects are released.
 */
#include "natives/collision/line_info_natives.h"

#include "core/math/vector3d.h"
#include "core/locks/recursive_lock.h"
#include "entity/model/entity_base.h"
#include "physics/collision/entities/filters/collision_filters.h"
#include "physics/collision/queries/line_info.h"
#include "physics/collision/queries/local_collision_query.h"
#include "script/library/script_argument_native.h"
#include "script/library/script_native_frame.h"
#include "script/script_number.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/script_library.h"

namespace {

// Byte sizes used to build argument offsets: an argument starts at the sum of the sizes before it.
// For the sphere check the line is at 0, the centre at n, the radius at n + v and the kind at n +
// v + n.
constexpr uint32_t n = script_slot_bytes;
constexpr uint32_t v = script_vector3d_bytes;

using namespace local_collision;

// The casts back to a pointer rely on the address fitting in 32 bits.
uint32_t word_of(const line_info* line) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(line)); }

// ---- the filters of a check kind ----

struct line_filters {
  // The struct owns neither filter. The two local filters are namespace-scope objects, so their
  // addresses stay good for a check that runs frames later.
  const entfilter_base* entities;
  const static_colgeom_filter_base* statics;
};
enum class check_form { at_once, queued, sphere };

constinit const entfilter<entfilter_CAPSULES_ONLY> capsules_only;
constinit const entfilter<entfilter_AND<entfilter_BLOCKS_BEAMS, entfilter_NO_CAPSULES>> beams_no_capsules;

// The kind's bit 0 does not count, except that exactly 64 is the capsule
// kind (65 is not); a kind the table does not name takes the entity and
// no-capsule filters.
line_filters filters_of(int32_t kind, check_form form) {
  // The static filter depends on the form alone and goes with every kind but 64.
  const static_colgeom_filter_base* statics = shared_static_filter(
      form == check_form::sphere ? shared_static_filter_sphere_test : shared_static_filter_line_segment_test);
  // Must come before the mask below: 65 & ~1 is also 64, so a case in the switch would take 65 as
  // well.
  if (kind == 64) return {&capsules_only, static_filter_reject_all()};
  // Clearing bit 0 pairs the kinds: 3 is handled as 2 and 16389 as 16388, while 16386 matches no
  // case and reaches the last return.
  switch (kind & ~1) {
    case 0:
      return {entfilter_reject_all(), statics};
    case 2:
      // Queued or as a sphere, kind 2 breaks out to the last return, so the wait flag can change
      // which entities the same kind accepts.
      if (form == check_form::at_once) return {shared_entfilter(shared_entfilter_entity_lineseg), statics};
      break;
    case 32:
      if (form != check_form::sphere) return {shared_entfilter(shared_entfilter_lineseg_blocks_ai_los), statics};
      break;
    case 16388:
      return {&beams_no_capsules, statics};
    default:
      break;
  }
  return {shared_entfilter(shared_entfilter_entity_no_capsules), statics};
}

// ---- making and freeing ----

// (start, end): a line with no result, owned by the calling instance; 0
// when there is no instance to own it.
void create_line(script_stack* s, const uint8_t* at) {
  script_instance* owner = script_native_caller(s);
  line_info* line = nullptr;
  if (owner != nullptr) {
    line = new line_info(script_native_vector(at, 0), script_native_vector(at, v));
    // Lets did_collide and the hit getters be called before a check has run.
    line->clear_collision();
    // Listing the word is what makes it usable: the lookup accepts listed words only, and the
    // release hook frees listed lines only.
    owner->add_owned(script_owned_kind_line_infos, word_of(line));
  }
  script_stack_push_word(s, word_of(line));
}

void destroy_line(script_stack* s, const uint8_t* at) {
  const uint32_t word = script_native_word(at, 0);
  line_info* line = script_owned_line_info(s, word);
  // Covers 0, a second destroy and another instance's line. A found line also proves that the
  // caller is not null, which the next call relies on.
  if (line == nullptr) return;
  // The word leaves the owned list and the line leaves the check queue before the delete, so
  // neither a later lookup nor a pending pass meets freed memory.
  script_native_caller(s)->remove_owned(script_owned_kind_line_infos, word);
  line->remove_from_check_list();
  delete line;
}

line_info* line_at(const script_stack* s, const uint8_t* at) { return script_owned_line_info(s, script_native_word(at, 0)); }

// ---- the checks ----

// (line, kind, wait). Waiting queues the line and finishes once a later
// frame's pending pass has run it; the capsule kind queues without waiting
// and answers 0.0 now, its result read later with did_collide.
class check_collision final : public script_library_function {
 public:
  using script_library_function::script_library_function;
  // Returns false while the answer is outstanding and true once finished. If the arguments cannot
  // be popped it finishes without pushing anything.
  bool body(script_stack* stack) override {
    const uint8_t* at = script_native_pop_arguments(stack, 3 * n);
    if (at == nullptr) return true;
    // Looked up again on each resumption, so a line destroyed during the wait ends it with false.
    line_info* line = line_at(stack, at);
    if (line == nullptr) {
      script_native_push_bool(stack, false);
      return true;
    }
    // Must precede the queueing below, or each resumption would queue the line again instead of
    // reading its result.
    if (script_native_resumed(stack)) {
      if (line->has_result == 0) return false;
      script_native_push_bool(stack, line->collided != 0);
      return true;
    }
    const int32_t kind = script_number_to_int(script_native_num(at, n));
    const bool wait = script_native_flag(script_native_num(at, 2 * n));
    const line_filters f = filters_of(kind, wait ? check_form::queued : check_form::at_once);
    if (!wait) {
      script_native_push_bool(stack, line->check_collision(f.entities, f.statics));
      return true;
    }
    line->queue_check_with_filters(f.entities, f.statics);
    // Compares the raw kind, as filters_of does: 65 has the no-capsule filters and does wait.
    if (kind == 64) {
      script_native_push_bool(stack, false);
      return true;
    }
    return false;
  }
};

// (line, centre, radius, kind): a sphere test whose hit the line keeps;
// the line's own ends play no part.
void check_sphere_collision(script_stack* s, const uint8_t* at) {
  line_info* line = line_at(s, at);
  if (line == nullptr) {
    script_native_push_bool(s, false);
    return;
  }
  const line_filters f = filters_of(script_number_to_int(script_native_num(at, n + v + n)), check_form::sphere);
  vector3d point, normal;
  entity_base* hit = nullptr;
  const bool touched = sphere_collision_check(script_native_vector(at, n), script_native_num(at, n + v), f.entities,
                                              f.statics, point, normal, &hit);
  // A hit on static geometry has no entity and stores handle 0, so did_collide can be true while
  // get_hit_entity answers 0. A miss wipes the result of an earlier check.
  if (touched)
    line->set_hit(point, normal, hit != nullptr ? hit->handle : 0);
  else
    line->clear_collision();
  script_native_push_bool(s, touched);
}

void clear_collision(script_stack* s, const uint8_t* at) {
  if (line_info* line = line_at(s, at)) line->clear_collision();
}
// The member pointer lets one body serve both ends. Moving an end leaves a stored hit as it was.
template <vector3d line_info::*end>
void set_point(script_stack* s, const uint8_t* at) {
  if (line_info* line = line_at(s, at)) line->*end = script_native_vector(at, n);
}
template <vector3d line_info::*field>
void get_vector(script_stack* s, const uint8_t* at) {
  const line_info* line = line_at(s, at);
  script_native_push_vector(s, line != nullptr ? line->*field : vector3d(0, 0, 0));
}
// The handle only while its entity still exists.
void get_hit_entity(script_stack* s, const uint8_t* at) {
  const line_info* line = line_at(s, at);
  const uint32_t handle = line != nullptr ? line->hit_entity : 0;
  script_stack_push_word(s, handle != 0 && entity_base_from_handle(handle) != nullptr ? handle : 0);
}
// False also covers a line not checked yet, so a queued check still pending looks like a miss
// here.
void did_collide(script_stack* s, const uint8_t* at) {
  const line_info* line = line_at(s, at);
  script_native_push_bool(s, line != nullptr && line->collided != 0);
}

// The byte count must cover all the arguments the function reads: set_point reads a word and a
// vector, hence n + v.
template <uint32_t bytes, auto run>
constexpr script_core_native entry(script_native_slot at) {
  return script_argument_entry<bytes, run>(at);
}

// check_collision has its own entry form because its body can return unfinished; the others
// complete in one call.
const script_core_native all[] = {
    entry<2 * v, create_line>({0, 50, "slf__create_line_info__vector3d__vector3d__t"}),
    entry<n, destroy_line>({0, 288, "slf__destroy_line_info__line_info__t"}),
    script_native_entry<check_collision>({9, 0, "slf__line_info__check_collision__num__num__t"}),
    entry<n + v + 2 * n, check_sphere_collision>(
        {9, 3, "slf__line_info__check_sphere_collision__vector3d__num__num__t"}),
    entry<n, clear_collision>({9, 6, "slf__line_info__clear_collision__t"}),
    entry<n + v, set_point<&line_info::start>>({9, 9, "slf__line_info__set_start_pos__vector3d__t"}),
    entry<n + v, set_point<&line_info::end>>({9, 4, "slf__line_info__set_end_pos__vector3d__t"}),
    entry<n, get_vector<&line_info::start>>({9, 1, "slf__line_info__get_start_pos__t"}),
    entry<n, get_vector<&line_info::end>>({9, 7, "slf__line_info__get_end_pos__t"}),
    entry<n, get_vector<&line_info::hit_position>>({9, 10, "slf__line_info__get_hit_pos__t"}),
    entry<n, get_vector<&line_info::hit_normal>>({9, 2, "slf__line_info__get_hit_normal__t"}),
    entry<n, get_hit_entity>({9, 5, "slf__line_info__get_hit_entity__t"}),
    entry<n, did_collide>({9, 8, "slf__line_info__did_collide__t"}),
};

}  // namespace

std::span<const script_core_native> line_info_natives() { return all; }

// Compares words under the owner's lock and casts to a pointer only after a match, so an unknown
// word is not dereferenced.
line_info* script_owned_line_info(const script_stack* stack, uint32_t word) {
  script_instance* owner = script_native_caller(stack);
  if (word == 0 || owner == nullptr) return nullptr;
  recursive_lock_guard guard(&owner->owned_lock);
  if (owner->owned == nullptr) return nullptr;
  for (const script_owned_node* node = owner->owned->kinds[script_owned_kind_line_infos].first; node != nullptr;
       node = node->next)
    if (node->object == word) return reinterpret_cast<line_info*>(static_cast<uintptr_t>(word));
  return nullptr;
}

// Deletes the lines but not the list nodes, which are still read to reach the next one.
void release_script_line_infos(script_instance*, script_owned_list* list) {
  if (list == nullptr) return;
  for (const script_owned_node* node = list->first; node != nullptr; node = node->next)
    delete reinterpret_cast<line_info*>(static_cast<uintptr_t>(node->object));
}

// Registered per owned kind rather than per instance. Destroying a line explicitly does not depend
// on it.
void install_line_info_release_hook() {
  set_script_owned_release_hook(script_owned_kind_line_infos, release_script_line_infos);
}
void remove_line_info_release_hook() { set_script_owned_release_hook(script_owned_kind_line_infos, nullptr); }
