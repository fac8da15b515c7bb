/*
 * Holds the entity model's frame and session steps, each of which records its call first.
 */
#include "entity/model/services/entity_frame_steps.h"

#include "core/base/stub_log.h"
#include "entity/actor/actor.h"
#include "entity/searches/entity_search.h"

void pending_variants_apply() {
  frame_trace("pending_variants_apply");
  randomize_pending_variants();
}
void dynamic_entities_frame_advance(float dt) { frame_trace("dynamic_entities_frame_advance", dt); }
void entity_statics_reset() { stub_call("entity_statics_reset"); }
// Besides noting the call, this frees the results of find_entities and clears the collision ignore
// pairs.
void entity_search_statics_reset() {
  stub_call("entity_search_statics_reset");
  find_entities_results_free();
  collision_ignore_pairs_clear();
}
void entity_registries_clear() { stub_call("entity_registries_clear"); }
