/*
 * Gives an entity one of its recorded appearances, chosen by name, by index or by weighted draw.
 * The choosing methods end in apply_variant, which finds one mesh per part group, merges those
 * meshes, installs the result as the entity's render override and then tells the morph, AI,
 * tentacle, effects and sound sides. A replaced merged mesh goes to a lock-guarded list and is
 * freed once the renderer has let go of it. Texture choices are kept apart from this, as eight
 * four-bit values packed in a word. The last functions set simple variants on an entity and its
 * conglomerate members.
 */
#include "interfaces/variant/variant_interface.h"

#include <cassert>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/debug/debug.h"
#include "core/jobs/job_queue.h"
#include "core/locks/recursive_lock.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/morph/morph_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/tentacle_interface.h"
#include "interfaces/variant/variant_services.h"
#include "render/ngl/meshes/ngl_material.h"
#include "render/ngl/meshes/ngl_mesh.h"
#include "resources/mash/mash_memory.h"

namespace {

const uint32_t default_name = compute_string_hash("__default");
const uint32_t random_name = compute_string_hash("__random");
// Returned by get_variant_name when there is no record at the index, so a caller can compare
// against this hash to detect a bad index.
const uint32_t error_name = compute_string_hash("error");

// Slot 0 is the lowest four bits: for pack 0x320, slot 1 gives 2 and slot 2 gives 3. The slot must
// be below 8.
uint32_t nibble(uint32_t pack, uint32_t slot) { return (pack >> (slot * 4)) & 0xF; }

// Texture slots are 0-7; a shift past the word would be undefined.
bool slot_ok(uint32_t slot) {
  if (slot < 8) return true;
  debug_printf("variant_interface: texture slot %u (slots are 0-7)\n", slot);
  return false;
}

recursive_lock deferred_lock = {};
// Null while no mesh is waiting; read and changed only with deferred_lock held.
std::vector<nglMesh*>* deferred = nullptr;

// The mesh of one merge group: its first part name the mesh set holds.
nglMesh* group_mesh(void* set, const variant_part* parts, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (nglMesh* m = interfaces_game().find_mesh(set, parts[i].mesh_name)) return m;
  return nullptr;
}

}  // namespace

// No AI module reads a variant's AI word.
const service_default_declared variant_ai_value{interfaces_game, "ai_set_variant", "no AI module reads the word"};

// ---- part groups ----

void variant_list_entry_release(mash_vector<variant_part_group*>& list, variant_part_group*& slot) {
  variant_part_group* group = slot;
  if (group != nullptr) {
    mash_vector<uint32_t>& v = group->values;
    if (v.data != nullptr && !v.lies_in_place(v.data)) mash_vector_storage<uint32_t>::free(v.data);
    v.in_place_extent = 0;
    v.count = 0;
    v.data = nullptr;
    v.capacity = 0;
    if (!list.lies_in_place(group)) mash_heap_free(group);
  }
  slot = nullptr;
}

// ---- merged meshes ----

nglMesh* variant_merge_meshes(nglMesh* const* meshes, uint32_t count, const variant_record* variant, uint32_t depth,
                              const nglMesh* templ, uint8_t* palette_table) {
  if (meshes == nullptr || count == 0 || variant == nullptr || depth >= 3) return nullptr;
  if (templ == nullptr) templ = meshes[0];
  if (templ == nullptr || templ->section_count == 0 || templ->sections == nullptr) return nullptr;

  uint32_t sections = 0, stats = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (meshes[i] != nullptr) {
      sections += meshes[i]->section_count;
      stats += meshes[i]->stat_count;
    }
  auto* mesh = new nglMesh{};
  mesh->name = templ->name;
  // Keeps the template's top byte and bits 16 and 19, then sets those two: 0x30000123 becomes
  // 0x30090000. apply_variant reads the texture mode from the top four bits, so they must survive
  // here.
  mesh->flags = (templ->flags & ~0xF6FFFFu) | 0x90000u;
  mesh->section_count = sections;
  mesh->stat_count = stats;
  mesh->sections = new nglMeshSectionSlot[sections];
  mesh->skin = templ->skin;
  mesh->sphere = templ->sphere;
  mesh->extents = templ->extents;
  mesh->last_frame = -1;
  uint32_t at = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (meshes[i] == nullptr || meshes[i]->sections == nullptr) continue;
    for (uint32_t k = 0; k < meshes[i]->section_count; ++k, ++at) {
      nglMeshSection* s = meshes[i]->sections[k].section;
      mesh->sections[at] = {0, s};
      uint32_t value = 0;
      // palette_table needs one byte per merged section. The value is halved and capped at 15, so
      // 9 gives 4 and 40 gives 15; a section without a palette value leaves its byte as it was.
      if (palette_table != nullptr && s != nullptr && s->material != nullptr &&
          interfaces_game().material_palette_value(s->material, &value))
        palette_table[at] = static_cast<uint8_t>(value / 2 > 15 ? 15 : value / 2);
    }
  }
  // The first count included meshes with a section count but no section array, which the loop
  // skipped; the final count covers only the slots that were filled.
  mesh->section_count = at;

  if (templ->lod_count != 0 && templ->lods != nullptr) {
    auto* lods = new nglMeshLod[templ->lod_count];
    std::vector<nglMesh*> level(count, nullptr);
    for (uint32_t l = 0; l < templ->lod_count; ++l) {
      // The template sets the number of levels. A source with fewer levels, or none, adds nothing
      // to the levels it lacks.
      for (uint32_t i = 0; i < count; ++i)
        level[i] = meshes[i] != nullptr && l < meshes[i]->lod_count && meshes[i]->lods != nullptr
                       ? meshes[i]->lods[l].mesh
                       : nullptr;
      nglMesh* first = nullptr;
      for (nglMesh* m : level)
        if (m != nullptr) {
          first = m;
          break;
        }
      // The first mesh present at this level serves as its template. A level where no source has a
      // mesh keeps its switch distance with a null mesh.
      lods[l].mesh = first != nullptr ? variant_merge_meshes(level.data(), count, variant, depth + 1, first, nullptr)
                                      : nullptr;
      lods[l].switch_distance = templ->lods[l].switch_distance;
    }
    mesh->lod_count = templ->lod_count;
    mesh->lods = lods;
  }
  return mesh;
}

// Frees the slot arrays, the detail levels and the mesh itself, but not the sections, which belong
// to the source meshes. It is therefore meant for merged meshes only.
void variant_free_merged_mesh(nglMesh* mesh) {
  if (mesh == nullptr) return;
  if (mesh->lods != nullptr) {
    for (uint32_t l = 0; l < mesh->lod_count; ++l) variant_free_merged_mesh(mesh->lods[l].mesh);
    delete[] mesh->lods;
  }
  delete[] mesh->sections;
  delete mesh;
}

// Takes over ownership of the mesh; the caller must not free it or queue it a second time.
void variant_defer_mesh_release(nglMesh* mesh) {
  if (mesh == nullptr) return;
  recursive_lock_guard guard(&deferred_lock);
  if (deferred == nullptr) deferred = new std::vector<nglMesh*>();
  deferred->push_back(mesh);
}

void variant_release_deferred() {
  recursive_lock_guard guard(&deferred_lock);
  if (deferred == nullptr) return;
  std::vector<nglMesh*>& list = *deferred;
  size_t kept = 0;
  for (nglMesh* m : list) {
    if (interfaces_game().render_data_released(m))
      variant_free_merged_mesh(m);
    else
      list[kept++] = m;
  }
  list.resize(kept);
  if (list.empty()) {
    delete deferred;
    deferred = nullptr;
  }
}

// Frees the waiting meshes without asking whether the renderer has released them, so it may run
// only when rendering no longer uses any of them.
void variant_release_deferred_all() {
  recursive_lock_guard guard(&deferred_lock);
  if (deferred == nullptr) return;
  for (nglMesh* m : *deferred) variant_free_merged_mesh(m);
  delete deferred;
  deferred = nullptr;
}

uint32_t variant_deferred_count() {
  recursive_lock_guard guard(&deferred_lock);
  return deferred != nullptr ? static_cast<uint32_t>(deferred->size()) : 0;
}

// ---- variant_interface ----

variant_interface::variant_interface()
    : variants{},
      part_groups{},
      current(nullptr),
      merged_mesh(nullptr),
      mesh_source(nullptr),
      word_56(0),
      texture_choice(0),
      texture_mode(0),
      min_textures(0),
      max_textures(0),
      changed(0),
      pad_77{} {}

variant_interface::~variant_interface() {
  drop_merged_mesh();
  clear_part_groups();
  variants.release();
}

void variant_interface::post_unmash() {
  conglomerate_interface::post_unmash();
  owner = nullptr;
  changed = 0;
}

void variant_interface::release_members() {
  // Has to come before owner is cleared, since the render override can be taken off only while the
  // owner is known.
  drop_merged_mesh();
  clear_part_groups();
  variants.release();
  owner = nullptr;
}

void variant_interface::drop_merged_mesh() {
  if (merged_mesh != nullptr) {
    // The override goes first so that the entity stops pointing at the mesh before it is queued
    // for freeing.
    if (owner != nullptr) interfaces_game().set_render_override(owner, nullptr);
    variant_defer_mesh_release(merged_mesh);
    merged_mesh = nullptr;
  }
  current = nullptr;
}

// Walks the loaded block in its stored order: the variant array, each record followed by its
// presence mark and parts, then the part groups with their values. Each read moves the position
// on, so reordering the steps would make every later read land in the wrong place.
void variant_interface::unmash(mash_info& info, void* owner_object, uint32_t section) {
  variants.unmash_count(info, owner_object, section);
  variants.unmash(info, owner_object, section);
  for (uint32_t i = 0; i < variants.count && info.ok(); ++i) {
    auto* r = reinterpret_cast<variant_record*>(info.take(section, 4, sizeof(variant_record)));
    variants.data[i] = r;
    if (r == nullptr) break;
    r->parts = nullptr;
    // The presence mark is read first, even for a record with no parts; testing part_count first
    // would skip the mark and shift the reads that follow.
    if (info.read_presence() && r->part_count != 0)
      r->parts = reinterpret_cast<variant_part*>(info.take_array(section, 4, r->part_count, sizeof(variant_part)));
    if (r->parts == nullptr && r->part_count != 0) {
      // The record claims parts it does not carry: it is kept without parts.
      if (info.ok())
        debug_printf("variant_interface: variant 0x%08x names %u parts but has no part list\n", r->name,
                     r->part_count);
      // Later loops trust part_count and index parts directly, so the count must not outlive the
      // missing list.
      r->part_count = 0;
    }
  }
  part_groups.unmash_count(info, owner_object, section);
  part_groups.unmash(info, owner_object, section);
  for (uint32_t i = 0; i < part_groups.count && info.ok(); ++i) {
    auto* g = reinterpret_cast<variant_part_group*>(info.take(section, 4, sizeof(variant_part_group)));
    part_groups.data[i] = g;
    if (g == nullptr) break;
    g->values.unmash_count(info, owner_object, section);
    g->values.unmash(info, owner_object, section);
  }
  if (!info.ok()) {
    // Nothing the walk placed may be read: the vectors stay empty.
    variants.count = variants.capacity = 0;
    variants.data = nullptr;
    part_groups.count = part_groups.capacity = 0;
    part_groups.data = nullptr;
  }
  // Pointers that came with the loaded bytes mean nothing in this process, and drop_merged_mesh
  // would otherwise queue a stray one.
  current = nullptr;
  merged_mesh = nullptr;
  mesh_source = nullptr;
}

void variant_interface::clear_part_groups() {
  // Entries are released before the array, because the release asks the list whether a group lies
  // in its block.
  for (uint32_t i = part_groups.count; i > 0; --i) variant_list_entry_release(part_groups, part_groups.data[i - 1]);
  part_groups.release();
}

// The default name means the entry at index 1, and falls back to a random pick if that entry does
// not exist. The random name is first looked up like any other, so a record that bears it wins
// over the draw. Any other unknown name leaves the entity as it is.
void variant_interface::set_variant(uint32_t name_hash) {
  variant_record* chosen = nullptr;
  if (name_hash == default_name) {
    if (variants.count > 1) chosen = variants.data[1];
  } else {
    int32_t i = find_variant(name_hash);
    if (i >= 0) chosen = variants.data[i];
  }
  if (chosen == nullptr) {
    if (name_hash != random_name && name_hash != default_name) return;
    chosen = pick_random_variant();
  }
  apply_variant(chosen);
}

// An index that is negative, too large, or names an empty or partless record leads to a random
// pick, not to an unchanged entity.
void variant_interface::set_variant_id(int32_t index) {
  variant_record* chosen = nullptr;
  if (index >= 0 && static_cast<uint32_t>(index) < variants.count && variants.data[index] != nullptr &&
      variants.data[index]->has_parts())
    chosen = variants.data[index];
  else
    chosen = pick_random_variant();
  apply_variant(chosen);
}

// Draws in proportion to weight among the usable variants. With weights 3, 0 and 5 the total is 8
// and the pick runs from 0 to 6: 0-2 choose the first, 3-6 the third. If no usable variant has
// weight, entry 0 is returned, usable or not. Null means an empty list or an empty entry, and
// apply_variant ignores it.
variant_record* variant_interface::pick_random_variant() {
  // std::rand keeps one shared state and need not be thread-safe, so the draw is kept off the job
  // workers.
  assert(!jq_on_worker_thread());
  if (variants.count == 0) return nullptr;
  std::vector<uint32_t> weights(variants.count, 0);
  uint32_t total = 0;
  for (uint32_t i = 0; i < variants.count; ++i) {
    variant_record* v = variants.data[i];
    if (v != nullptr && variant_is_usable(v)) weights[i] = v->weight;
    total += weights[i];
  }
  if (total > 0) {
    // Scaled by W − 1.001, the draw never reaches the last unit of the total:
    // the last variant's range is one unit short.
    float r = static_cast<float>(std::rand()) / 32767.0f * (static_cast<float>(total) - 1.001f);
    // With a total of 1 the scale is -0.001, so r is not positive and the pick is 0, the only unit
    // there is.
    uint32_t pick = r > 0.0f ? static_cast<uint32_t>(r) : 0;
    uint32_t start = 0;
    for (uint32_t i = 0; i < variants.count; ++i) {
      if (pick >= start && pick < start + weights[i]) return variants.data[i];
      start += weights[i];
    }
  }
  return variants.data[0];
}

// A variant is ruled out only by a mesh that is found and has an unusable palette. Missing meshes,
// no parts or no mesh set count as usable.
bool variant_interface::variant_is_usable(const variant_record* variant) {
  if (variant == nullptr || !variant->has_parts()) return true;
  void* set = owner != nullptr ? interfaces_game().mesh_set(owner) : mesh_source;
  if (set == nullptr) return true;
  for (uint32_t i = 0; i < variant->part_count; ++i) {
    nglMesh* m = interfaces_game().find_mesh(set, variant->parts[i].mesh_name);
    if (m != nullptr && !interfaces_game().mesh_palette_usable(m)) return false;
  }
  return true;
}

void variant_interface::apply_variant(variant_record* variant) {
  if (variant == nullptr) return;
  // Set before the test for parts, so choosing a partless record still counts as a change although
  // the current mesh stays.
  changed = 1;
  if (!variant->has_parts()) return;
  mesh_source = owner != nullptr ? interfaces_game().mesh_set(owner) : nullptr;
  drop_merged_mesh();

  std::vector<nglMesh*> meshes;
  if (mesh_source != nullptr) {
    uint32_t start = 0;
    // Runs one past the last part to close the final group. With five parts and a group start at
    // index 3, the groups are parts 0-2 and 3-4. The flag on part 0 is never read, as the first
    // group starts there anyway.
    for (uint32_t i = 1; i <= variant->part_count; ++i) {
      if (i == variant->part_count || variant->parts[i].group_start) {
        // A group whose mesh the set lacks is left out of the merge.
        if (nglMesh* m = group_mesh(mesh_source, variant->parts + start, i - start)) meshes.push_back(m);
        start = i;
      }
    }
  }
  // Must follow drop_merged_mesh, which clears current.
  current = variant;
  merged_mesh =
      meshes.empty() ? nullptr
                     : variant_merge_meshes(meshes.data(), static_cast<uint32_t>(meshes.size()), variant, 0, nullptr,
                                            nullptr);
  // A null merged mesh is passed on too, which leaves the entity without an override.
  if (owner != nullptr) interfaces_game().set_render_override(owner, merged_mesh);
  texture_mode = merged_mesh != nullptr ? merged_mesh->flags & 0xF0000000u : 0;
  min_textures = variant->min_textures;
  max_textures = variant->max_textures;

  if (owner == nullptr) return;
  if (auto* morph = static_cast<morph_interface*>(entity_get_interface(owner, interface_type_morph))) {
    for (uint32_t i = 0; i < variant->part_count; ++i) {
      if (!variant->parts[i].morph_part) continue;
      nglMesh* m = mesh_source != nullptr ? interfaces_game().find_mesh(mesh_source, variant->parts[i].mesh_name)
                                          : nullptr;
      if (m != nullptr && m->name.text != nullptr) morph->set_member_name(m->name.text);
      // Only the first part marked for morphing counts, even if its mesh was not found.
      break;
    }
  }
  interfaces_game().ai_set_variant(owner, variant->ai_value);
  if (tentacle_interface* t = entity_tentacle_interface(owner)) t->set_style_index(variant->tentacle_value);
  if (auto* ise = static_cast<ise_interface*>(entity_get_interface(owner, interface_type_ise)))
    ise->set_variant(variant->name);
  if (auto* sound = static_cast<sound_interface*>(entity_get_interface(owner, interface_type_sound))) {
    // A new appearance is a new sound object as far as the sound layer's
    // per-object tuning goes.
    if (sound->registered != 0) {
      sound->unregister_game_object();
      sound->register_game_object();
    }
  }
}

uint32_t variant_interface::get_variant_name(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= variants.count || variants.data[index] == nullptr)
    return error_name;
  return variants.data[index]->name;
}

float variant_interface::get_variant_weight(int32_t index) const {
  if (index < 0 || static_cast<uint32_t>(index) >= variants.count || variants.data[index] == nullptr) return 0.0f;
  // Scales the stored weight by 65535 and not by the sum of weights: 65535 gives 1.0, and the
  // results of all variants need not add up to 1.
  return static_cast<float>(variants.data[index]->weight) / 65535.0f;
}

int32_t variant_interface::find_variant(uint32_t name_hash) const {
  for (uint32_t i = 0; i < variants.count; ++i)
    if (variants.data[i] != nullptr && variants.data[i]->name == name_hash) return static_cast<int32_t>(i);
  return -1;
}

// Caps the stored minimum at 14, so a nibble of 15 reads as 14. The maximum is returned uncapped.
// A slot above 7 gives 0 in both.
uint32_t variant_interface::get_min_texture(uint32_t slot) const {
  if (!slot_ok(slot)) return 0;
  uint32_t m = nibble(min_textures, slot);
  return m > 14 ? 14 : m;
}

uint32_t variant_interface::get_max_texture(uint32_t slot) const {
  if (!slot_ok(slot)) return 0;
  return nibble(max_textures, slot);
}

void variant_interface::set_textures(const uint32_t (&indices)[8]) {
  uint32_t pack = 0;
  // Only the low four bits of an index are kept, so 17 is stored as 1 and cannot spill into the
  // next slot.
  for (uint32_t i = 0; i < 8; ++i) pack |= (indices[i] & 0xF) << (i * 4);
  texture_choice = pack;
}

void variant_interface::set_default_textures() {
  uint32_t pack = 0;
  for (uint32_t i = 0; i < 8; ++i) pack |= get_min_texture(i) << (i * 4);
  texture_choice = pack;
}

void variant_interface::set_random_textures() {
  assert(!jq_on_worker_thread());
  uint32_t pack = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    uint32_t m = get_min_texture(i), M = nibble(max_textures, i);
    // Both ends can be drawn: minimum 2 and maximum 5 give 2 plus a remainder of 0-3. A maximum of
    // zero, or one not above the minimum, yields the minimum and also avoids a modulus of zero.
    uint32_t t = M != 0 && M > m ? m + static_cast<uint32_t>(std::rand()) % (M - m + 1) : m;
    pack |= t << (i * 4);
  }
  texture_choice = pack;
  if (owner != nullptr && owner->is_actor()) {
    auto* a = static_cast<actor*>(owner);
    a->redraw_random_seed();
    // 7919 leaves a remainder of 7 when divided by 23, so the seed is never a multiple of 23 after
    // this line.
    if (a->random_seed % 23 == 0) a->random_seed = 7919;
  }
}

variant_interface* entity_variant_interface(const entity_base* e) {
  if (!interface_table_has(e, interface_type_variant)) return nullptr;
  return static_cast<variant_interface*>(entity_get_interface(e, interface_type_variant));
}

// ---- simple_variant_interface ----

void simple_variant_interface::post_unmash() {
  actor_interface::post_unmash();
  owner = nullptr;
}

simple_variant_interface* entity_simple_variant_interface(const entity_base* e) {
  if (!interface_table_has(e, interface_type_simple_variant)) return nullptr;
  return static_cast<simple_variant_interface*>(entity_get_interface(e, interface_type_simple_variant));
}

namespace {

// The value goes to the entity's simple-variant interface and, for a
// conglomerate, to that of every member that has one.
template <class Set>
void set_on_entity_and_members(entity_base* e, Set set) {
  if (simple_variant_interface* s = entity_simple_variant_interface(e)) set(*s);
  if (conglomerate* c = as_conglomerate(e))
    for (uint32_t i = 0; i < c->member_count(); ++i)
      if (simple_variant_interface* s = entity_simple_variant_interface(c->members.data[i])) set(*s);
}

}  // namespace

void entity_set_simple_variant_mode(entity_base* e, int32_t mode) {
  set_on_entity_and_members(e, [mode](simple_variant_interface& s) { s.mode = mode; });
}

void entity_set_simple_variant(entity_base* e, int32_t variant) {
  // The signed value is stored as its unsigned bit pattern, so -1 becomes 0xFFFFFFFF.
  set_on_entity_and_members(e, [variant](simple_variant_interface& s) { s.word = static_cast<uint32_t>(variant); });
}
