/*
 * Tests points against a sphere or a ground-plane polygon, and loads and releases both zone
 * shapes. A polygon loads its base's name first, then the outline's count and points, and releases
 * them in the opposite order.
 */
#include "world/peds/spawn_tables/placement/no_spawn_zones.h"

void bind_no_spawn_zone_mash_classes() {
  mash_bind_class<no_spawn_base>();
  mash_bind_class<no_spawn_point>();
  mash_bind_class<no_spawn_quad>();
}

void no_spawn_base::unmash(mash_info& info, void* owner, uint32_t section) { name.unmash(info, this, section); }
void no_spawn_base::post_unmash() { name.count_instance(); }
void no_spawn_base::release_members() { name.finalize(); }

bool no_spawn_point::contains(const vector3d& p) const {
  const float dx = p.x - centre.x, dy = p.y - centre.y, dz = p.z - centre.z;
  return radius * radius > dx * dx + dy * dy + dz * dz;
}

void no_spawn_quad::unmash(mash_info& info, void* owner, uint32_t section) {
  no_spawn_base::unmash(info, owner, section);
  outline.unmash_count(info, this, section);
  outline.unmash(info, this, section);
}

void no_spawn_quad::release_members() {
  outline.release();
  no_spawn_base::release_members();
}

bool no_spawn_quad::contains(const vector3d& p) const {
  const uint32_t n = outline.count;
  if (n == 0 || outline.data == nullptr) return false;
  bool inside = false;
  const double px = p.x, pz = p.z;
  for (uint32_t i = 0, j = n - 1; i < n; j = i++) {
    const double xi = outline.data[i].x, zi = outline.data[i].z;
    const double xj = outline.data[j].x, zj = outline.data[j].z;
    // An edge counts at its upper end but not at its lower one, so an outline passing through a
    // vertex crosses once there. A level edge fails both tests, which keeps zj - zi from being
    // zero in the division below.
    if (!((pz > zi && zj >= pz) || (pz > zj && zi >= pz))) continue;
    const double cross = (pz - zi) / (zj - zi) * (xj - xi) + xi;
    if (px > cross) inside = !inside;
  }
  return inside;
}
