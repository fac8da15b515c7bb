/*
 * Two yes-or-no judgements on the surface a line check has hit.
 */
#include "ai/locomotion/crawl/crawl_hit_tests.h"

#include "entity/model/entity_base.h"
#include "physics/collision_geometry.h"

bool is_uncrawlable_hit(const line_info& line) { return line.hit_is_unattachable(); }

bool is_tight_crawl_hit(const line_info& line) {
  const entity_base* e = entity_base_from_handle(line.hit_entity);
  // A hit whose entity does not resolve, or has no geometry, is never tight.
  if (e == nullptr || (e->flags2 & entity_base::flags2_19) == 0) return false;
  const collision_geometry* g = e->get_colgeom();
  return g != nullptr && g->get_geometry_kind() != colgeom_kind_capsule;
}
