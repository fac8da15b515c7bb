/*
 * Draws a clone by adding the meshes of the listed members at the clone's place. Lights and base
 * alpha are worked out once for the clone; each member then has to pass the window test, the
 * density roll and the actor test before it gets a transform, a colour and a parameter block of
 * its own. The render list lock is held from the light lookup to the last add.
 */
#include "render/entity_draw/actors/clone_draw.h"

#include <atomic>
#include <cstring>

#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate_clone.h"
#include "render/entity_draw/actors/actor_draw.h"
#include "render/entity_draw/draw_common.h"
#include "render/render_game_services.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/entity_draw/time_of_day_window.h"
#include "render/ngl/frame/ngl_lists.h"
#include "render/ngl/meshes/ngl_mesh.h"

namespace {

constexpr uint32_t flavor_actor = 0;
constexpr uint32_t flavor_particle = 7;

float byte_of(uint32_t c, int shift) { return static_cast<float>((c >> shift) & 0xFF); }

vector3d translation_of(const matrix4x4* po) {
  return po != nullptr ? vector3d(po->m[3][0], po->m[3][1], po->m[3][2]) : vector3d(0, 0, 0);
}

// Relaxed order is enough, as the count guards no other memory.
std::atomic<uint32_t> g_members_drawn{0};

}  // namespace

uint32_t conglomerate_clone_members_drawn() { return g_members_drawn.load(std::memory_order_relaxed); }

bool conglomerate_clone_density_keeps(const entity_base* clone, const entity_base* member, float density) {
  if (member->spawn_chance == 0xFFFF) return true;
  // A member's world po is its place in the source, which lies at the origin.
  const vector3d own = translation_of(clone->world_po);
  const vector3d local = translation_of(member->world_po);
  const vector3d p(own.x + local.x, own.y + local.y, own.z + local.z);
  // The roll is the squared distance from the origin times the density, its float bytes reversed
  // so that the low mantissa bits lead, read as a fraction of 2^32 and scaled to 65535. (1, 0, 0)
  // at 0.1 gives 0x3DCCCCCD, reversed 0xCDCCCC3D, about 0.8039, and so 52683. A product of 0 rolls
  // 0, which every chance keeps.
  const float h = (p.x * p.x + p.y * p.y + p.z * p.z) * density;
  uint32_t bits;
  std::memcpy(&bits, &h, sizeof bits);
  const uint32_t u = __builtin_bswap32(bits);
  const float r = static_cast<float>(static_cast<double>(u) * (1.0 / 4294967296.0));
  const uint16_t k = static_cast<uint16_t>(static_cast<uint32_t>(r * 65535.0f));
  return k <= member->spawn_chance;
}

void conglomerate_clone_draw(conglomerate_clone* clone, float fade, const uint32_t* colors, uint32_t color_count,
                             entity_base* const* list, uint32_t count) {
  if (count == 0 || list == nullptr || clone->world_po == nullptr) return;
  const uint32_t own_color = clone->get_render_color();
  const float alpha = clone->get_render_alpha() * fade * byte_of(own_color, 24) * (1.0f / 255.0f);
  if (alpha <= 0.0f) return;
  const float density = clone->record != nullptr ? clone->record->density : 1.0f;

  recursive_lock_guard guard(&render_list_lock);
  // The clone's regions light every member; the environment at its position
  // says whether to look for the region from the last.
  vector3d at;
  clone->get_abs_position(at);
  const draw_lights lights = draw_lights_of(clone, at);

  for (uint32_t i = 0; i < count; ++i) {
    entity_base* m = list[i];
    if (m == nullptr) continue;
    // Members without the flag are drawn at any hour.
    const bool windowed = (m->flags2 & flags2_window_fades) != 0;
    if (windowed && !entity_window_open(m)) continue;
    if (!conglomerate_clone_density_keeps(clone, m, density)) continue;
    // Flavor and type must both say actor before the cast below.
    if (m->get_flavor() == flavor_particle || m->get_flavor() != flavor_actor || !m->is_actor()) continue;
    auto* a = static_cast<actor*>(m);
    nglMesh* mesh = a->get_mesh();
    if (mesh == nullptr) continue;

    matrix4x4 placed;
    conglomerate_clone_member_transform(placed, m, clone);
    // With a table given, a slot of 0xFF or one past its end counts as opaque white; the clone's
    // own colour serves only when there is no table.
    const uint32_t c = colors != nullptr && m->member_slot != 0xFF && m->member_slot < color_count
                           ? colors[m->member_slot]
                           : colors != nullptr ? 0xFFFFFFFFu : own_color;
    const float member_alpha = windowed ? alpha * entity_window_fade(m) : alpha;

    // A full arena skips the member; the arena has said so.
    mesh_instance_params* params = frame_ptr_list_alloc();
    if (params == nullptr) continue;
    mesh_params_set_ptr(params, mesh_param.lights, lights.environment);
    mesh_params_set(params, mesh_param.variant, a->render_variant);
    mesh_params_set(params, mesh_param.seed, a->random_seed);
    if (lights.region_lights != nullptr) mesh_params_set_ptr(params, mesh_param.region, lights.region_lights);
    // Without the key the member is drawn untinted, so white at full alpha stores nothing.
    if (c != 0xFFFFFFFFu || member_alpha < 0.9999f)
      mesh_params_set_ptr(params, mesh_param.tint,
                          frame_float4_alloc(byte_of(c, 16) / 255.0f, byte_of(c, 8) / 255.0f, byte_of(c, 0) / 255.0f,
                                             member_alpha / 255.0f * byte_of(c, 24)));
    // Whatever w the placing left is forced to 0, 0, 0, 1. The z factor then scales the
    // translation, not the member's own z axis.
    placed.m[0][3] = placed.m[1][3] = placed.m[2][3] = 0.0f;
    placed.m[3][3] = 1.0f;
    placed.m[3][2] *= a->get_render_z_factor();
    mesh_instance_record record{};
    nglListAddMesh(mesh, placed, &record, instance_holder(params), 0);
    g_members_drawn.fetch_add(1, std::memory_order_relaxed);
  }
}
