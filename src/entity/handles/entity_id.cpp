/*
 * Issues entity ids, maps ids to entities, and keeps the world's entity lists from creation to
 * destruction. Ids are hashes of numbered names, handed out by families that reuse returned ids
 * before making new ones. Creation builds a clone from a template image, files it in a list, then
 * applies flags, transform and regions; destruction takes an entity out of the lists before it is
 * deleted or released. The id registry, the id map and the world list each have their own lock,
 * and list functions call one another while holding theirs, so it must allow re-entry by the same
 * thread.
 */
#include "entity/handles/entity_id.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <unordered_map>

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/scene_entity_container.h"
#include "entity/model/entity.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_lock.h"
#include "entity/model/entity_math.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/entity_names.h"
#include "entity/model/services/entity_world_services.h"
#include "resources/packs/resource_context.h"

namespace {

struct id_registry {
  recursive_lock lock = {};
  // By hash of the base name; the families live as long as the process and
  // go with the registry at its exit.
  std::unordered_map<uint32_t, std::unique_ptr<entity_id_family>> families;
  // The raw pointers stay valid when families rehashes, because each family is a separate heap
  // object and none is erased.
  std::unordered_map<uint32_t, entity_id_family*> issued;    // id -> family that issued it
};

// Built on first use, so ids can be issued during static initialisation of other files.
id_registry& registry() {
  static id_registry r;
  return r;
}

// The lookup map has its own lock: entities register from job threads too.
struct id_map {
  recursive_lock lock = {};
  std::unordered_map<uint32_t, entity_base*> entities;
};

id_map& lookup_map() {
  static id_map m;
  return m;
}

// Gates add_entity_filtered: an entity of a flavour not listed here is still created and returned
// to the caller, but is not filed in the world's lists.
bool flavor_kept_by_world(uint32_t flavor) {
  switch (flavor) {
    case 0: case 3: case 4: case 6: case 7: case 9: case 10: case 11: case 12:
    case 21: case 22: case 23: case 24: case 25:
      return true;
    default:
      return false;
  }
}

// The flavours whose flag bit 13 add_entity clears.
bool flavor_drawn_by_world(uint32_t flavor) {
  switch (flavor) {
    case flavor_entity: case flavor_marker: case flavor_mic: case flavor_light_source: case flavor_conglomerate:
    case flavor_beam: case flavor_anchor_marker: case flavor_line_anchor: case flavor_ai_cover_marker:
      return true;
    default:
      return false;
  }
}

// Set while an entity waits in the delayed list.
constexpr uint32_t delayed_destroy_flag = 0x10000u;

}  // namespace

// ---- lookup ----

void entity_id_map_insert(uint32_t id, entity_base* e) {
  // The latest registration wins: a second entity under the same id replaces the first in the map.
  id_map& m = lookup_map();
  entity_lock_scope guard(m.lock);
  m.entities[id] = e;
}

void entity_id_map_erase(uint32_t id, entity_base* e) {
  id_map& m = lookup_map();
  entity_lock_scope guard(m.lock);
  // Erases only an entry that still points at e. If A and then B registered under one id, A's
  // later erase must leave B's entry in place.
  auto it = m.entities.find(id);
  if (it != m.entities.end() && it->second == e) m.entities.erase(it);
}

entity_base* find_entity(const uint32_t* id, uint32_t flavor) {
  if (!id) return nullptr;
  entity_base* e;
  {
    id_map& m = lookup_map();
    entity_lock_scope guard(m.lock);
    auto it = m.entities.find(*id);
    if (it == m.entities.end()) return nullptr;
    e = it->second;
  }
  // A flavour mismatch is only logged and the entity is still returned, so a caller that casts the
  // result must check the flavour itself.
  if (flavor != flavor_ignore && e->get_flavor() != flavor)
    debug_printf("find_entity: 0x%08x is a %s, not a %s\n", *id,
                 e->get_flavor() < entity_flavor_count ? entity_flavor_names[e->get_flavor()] : "?",
                 flavor < entity_flavor_count ? entity_flavor_names[flavor] : "?");
  return e;
}

entity_base* find_entity_any_flavor(const uint32_t* id) { return find_entity(id, flavor_ignore); }

entity_base* find_marker(uint32_t name) { return find_entity(&name, flavor_marker); }

// ---- id families ----

entity_id_family* entity_id_family_find_or_add(const mString& base_name) {
  id_registry& r = registry();
  entity_lock_scope guard(r.lock);
  // Families are told apart by this hash alone; a name whose hash is already present gets the
  // existing family, with the base name it was first given.
  uint32_t key = compute_string_hash(base_name.c_str());
  auto it = r.families.find(key);
  if (it != r.families.end()) return it->second.get();
  auto* family = new entity_id_family{base_name, 0, 0, {}};
  r.families.emplace(key, std::unique_ptr<entity_id_family>(family));
  return family;
}

uint32_t* entity_id_family_next_id(uint32_t* out_id, entity_id_family* family, const char* extra) {
  id_registry& r = registry();
  entity_lock_scope guard(r.lock);
  uint32_t id;
  // Returned ids go out first, the last one returned leading. Such an id keeps the text it was
  // first hashed from, so extra has no effect on this path.
  if (!family->free_ids.empty()) {
    id = family->free_ids.back();
    family->free_ids.pop_back();
  } else {
    // The number is shared by the whole family, whatever extra is. With base "_ENTID", extra
    // "0x00001234" and next_number 7, the hashed text is "_ENTID0x000012347" and the next new id
    // uses 8.
    mString text(0, "%s%s%d", family->base_name.c_str(), extra ? extra : "", static_cast<int>(family->next_number));
    ++family->next_number;
    ++family->issued;
    id = compute_string_hash(text.c_str());
  }
  // Reused ids are recorded again too, since entity_id_registry_remove took them out; without this
  // entry the id could not be returned a second time.
  r.issued[id] = family;
  *out_id = id;
  return out_id;
}

uint32_t* make_unique_entity_id(uint32_t* out_id, const char* extra) {
  static entity_id_family* family = entity_id_family_find_or_add(mString("_ENTID"));
  return entity_id_family_next_id(out_id, family, extra);
}

void entity_id_registry_remove(const uint32_t* id) {
  if (!id) return;
  id_registry& r = registry();
  entity_lock_scope guard(r.lock);
  // Ids that no family issued, such as those chosen by a caller, are ignored. Erasing the entry
  // below also makes a repeated return a no-op, so one id cannot sit in free_ids twice and go to
  // two entities.
  auto it = r.issued.find(*id);
  if (it == r.issued.end()) return;
  it->second->free_ids.push_back(*id);
  r.issued.erase(it);
}

// ---- the world's entities ----

std::vector<entity_base*>& world_entity_list::region_vector(region* r) {
  // A null region means the world's general list. A region seen for the first time gets an empty
  // list here, so even a lookup can grow regions; the caller holds the lock.
  if (r == nullptr) return entities;
  for (region_entities& re : regions)
    if (re.owner == r) return re.entities;
  regions.push_back({r, {}});
  return regions.back().entities;
}

void world_entity_list::insert_into_region(region* r, entity_base* e) {
  if (!e) return;
  entity_lock_scope guard(lock);
  // An entity already in any list stays where it is, even if r names another region. This keeps it
  // to one entry, which remove relies on when it stops at the first match.
  if (contains(e)) return;
  std::vector<entity_base*>& v = region_vector(r);
  // Fills a cleared slot before growing the vector, so readers of these lists must expect null
  // entries and no particular order.
  auto free_slot = std::find(v.begin(), v.end(), nullptr);
  if (free_slot != v.end())
    *free_slot = e;
  else
    v.push_back(e);
}

void world_entity_list::add_entity(region* r, entity_base* e) {
  if (!e) return;
  insert_into_region(r, e);
  if (flavor_drawn_by_world(e->get_flavor())) e->flags &= ~entity_base::flag_13;
}

void world_entity_list::add_entity_filtered(region* r, entity_base* e) {
  if (!e || !flavor_kept_by_world(e->get_flavor())) return;
  entity_lock_scope guard(lock);
  add_entity(r, e);
}

void world_entity_list::remove(entity_base* e) {
  if (!e) return;
  entity_lock_scope guard(lock);
  auto erase_from = [e](std::vector<entity_base*>& v) {
    auto it = std::find(v.begin(), v.end(), e);
    if (it == v.end()) return false;
    // Erasing moves later entries down by one, so a loop that destroys entities by index must not
    // advance past the slot that was just refilled.
    v.erase(it);
    return true;
  };
  if (!erase_from(entities))
    for (region_entities& re : regions)
      if (erase_from(re.entities)) break;
  // Pending delayed destructions go as well, however many were queued for e, so none is left
  // pointing at an entity that is about to be deleted.
  delayed.erase(std::remove_if(delayed.begin(), delayed.end(),
                               [e](const delayed_entity_destroy& d) { return d.target == e; }),
                delayed.end());
}

bool world_entity_list::contains(const entity_base* e) const {
  // Cleared slots hold null, so without this test a null argument could be reported as present.
  if (e == nullptr) return false;
  if (std::find(entities.begin(), entities.end(), e) != entities.end()) return true;
  return std::any_of(regions.begin(), regions.end(), [e](const region_entities& re) {
    return std::find(re.entities.begin(), re.entities.end(), e) != re.entities.end();
  });
}

void world_entity_list::destroy_later(entity_base* e, float seconds) {
  if (!e) return;
  entity_lock_scope guard(lock);
  // Queues the request without destroying anything; a second call for the same entity adds a
  // second entry.
  delayed.push_back({e, seconds});
  e->flags |= delayed_destroy_flag;
}

bool world_entity_list::is_delayed(const entity_base* e) const {
  return std::any_of(delayed.begin(), delayed.end(), [e](const delayed_entity_destroy& d) { return d.target == e; });
}

void world_entity_list::push_resource_context(void* context) {
  entity_lock_scope guard(lock);
  // The world's context stack and context_stack move in step, so that pop_resource_context can
  // tell whether this list has a push left to undo.
  entity_world().resource_context_push(context);
  context_stack.push_back(context);
}

void world_entity_list::pop_resource_context() {
  entity_lock_scope guard(lock);
  // With nothing pushed through this list, the world's stack is left alone; popping it would
  // remove a context that someone else pushed.
  if (context_stack.empty()) return;
  context_stack.pop_back();
  entity_world().resource_context_pop();
}

void world_entity_list::destroy_all() {
  entity_lock_scope guard(lock);
  if (!live) return;
  // Cleared before the teardown starts, so a repeated or nested call returns at once instead of
  // deleting the root and entities again.
  live = 0;
  delete root;
  root = nullptr;
  std::vector<std::vector<entity_base*>*> lists{&entities};
  for (region_entities& re : regions) lists.push_back(&re.entities);
  // Conglomerates first: their members go with them (one made at run time
  // is deleted), so each member's entry is cleared, by address alone, before
  // its conglomerate goes and nothing later reads it.
  for (std::vector<entity_base*>* v : lists) {
    for (size_t i = 0; i < v->size(); ++i) {
      entity_base* e = (*v)[i];
      if (e == nullptr || !e->is_conglomerate()) continue;
      (*v)[i] = nullptr;
      const conglomerate* c = static_cast<const conglomerate*>(e);
      for (uint32_t m = 0; m < c->members.count; ++m)
        if (entity_base* member = c->members.data[m]; member != nullptr)
          for (std::vector<entity_base*>* w : lists)
            std::replace(w->begin(), w->end(), member, static_cast<entity_base*>(nullptr));
      world_destroy_entity(this, e);
    }
  }
  for (std::vector<entity_base*>* v : lists) {
    for (size_t i = 0; i < v->size();) {
      entity_base* e = (*v)[i];
      // Members still listed here are passed over, not destroyed; their entries simply go with the
      // clear calls below.
      if (e == nullptr || (e->flags & entity_base::flag_member) != 0) {
        ++i;
        continue;
      }
      // A light source leaves through the world's removal path, which takes
      // its entry out of the vector (the next entity moves into slot i);
      // any other has its slot cleared.
      if (e->is_light_source()) {
        world_destroy_entity(this, e);
        continue;
      }
      (*v)[i] = nullptr;
      world_destroy_entity(this, e);
      ++i;
    }
  }
  entities.clear();
  regions.clear();
  delayed.clear();
  // TODO(entity): which of the world's global state is reset with its entity
  // lists is not known, so none is reset here.
}

entity_base* world_create_entity(world_entity_list* list, uint32_t template_hash, const uint32_t* id,
                                 const matrix4x4* po, uint32_t creation_flags, region* const* regions,
                                 uint32_t region_count, uint32_t conglomerate_bits) {
  if (!list) return nullptr;
  entity_lock_scope guard(list->lock);
  matrix4x4 transform;
  if (po)
    transform = *po;
  else
    po_set_identity(transform);
  const entity_world_services& world = entity_world();
  // Nothing is cloned in pack building mode, so callers must be ready for null here, as for an
  // unknown template or a failed clone.
  if (world.pack_building_mode()) return nullptr;
  uint8_t* image = nullptr;
  uint32_t size = 0;
  void* pack_slot = nullptr;
  if (!world.find_entity_template(template_hash, &image, &size, &pack_slot) || !image) return nullptr;

  // The template's pack is the current context only while the image is turned into an entity. The
  // pop comes before the null check so that a failed clone leaves the stack balanced.
  world.resource_context_push(pack_slot);
  entity_base* clone = create_entity_from_image(0, image, size, id, nullptr, 0);
  world.resource_context_pop();
  if (!clone) return nullptr;
  // Filed under the first region the caller names, if any.
  list->add_entity_filtered(regions && region_count > 0 ? regions[0] : nullptr, clone);

  // Visibility is set either way, whatever the image held, while the mesh collider bit and flag_11
  // are only ever added. For flag_26, create_flag_24 wins over create_flag_23: with both given it
  // is set, with neither the clone keeps its own value.
  uint32_t& f = clone->flags;
  if (creation_flags & create_hidden)
    f &= ~entity_base::flag_visible;
  else
    f |= entity_base::flag_visible;
  if (creation_flags & create_mesh_collider) f |= entity_base::flag_mesh_collider;
  if (creation_flags & create_flag_21) f |= entity_base::flag_11;
  if (creation_flags & create_flag_24)
    f |= entity_base::flag_26;
  else if (creation_flags & create_flag_23)
    f &= ~entity_base::flag_26;
  clone->flags2 &= ~entity_base::flags2_7;
  if (conglomerate* c = as_conglomerate(clone)) c->conglomerate_flags |= conglomerate_bits;
  if (clone->is_actor()) apply_placement_flags(clone, creation_flags);

  // The transform goes in before the region step, so a requested region update follows the final
  // placement.
  clone->set_rel_po(transform);
  if (clone->is_entity()) {
    auto* e = static_cast<entity*>(clone);
    // Every region named is set on the entity, though it was filed under the first alone. Without
    // regions, or with a count of 0, an update is requested unless create_not_placed is given.
    if (regions && region_count > 0) {
      for (uint32_t i = 0; i < region_count; ++i) e->set_region(regions[i]);
    } else if (!(creation_flags & create_not_placed)) {
      e->request_region_update();
    }
  }
  return clone;
}

entity_base* world_create_entity_by_name(world_entity_list* list, uint32_t template_hash, uint32_t creation_flags) {
  char extra[16];
  // "0x" and eight digits take 10 characters plus the terminator, which fits the 16 bytes.
  std::snprintf(extra, sizeof(extra), "0x%08x", template_hash);
  uint32_t id;
  make_unique_entity_id(&id, extra);
  return world_create_entity(list, template_hash, &id, nullptr, creation_flags, nullptr, 0, 0);
}

entity_base* world_create_entity_with_id(world_entity_list* list, uint32_t template_hash, const uint32_t* id,
                                         uint32_t creation_flags) {
  return world_create_entity(list, template_hash, id, nullptr, creation_flags, nullptr, 0, 0);
}

void world_destroy_entity(world_entity_list* list, entity_base* e) {
  if (!list || !e) return;
  entity_lock_scope guard(list->lock);
  // Sounds are stopped while the entity is still whole and listed.
  entity_interfaces().stop_sounds(e);
  // An actor loaded from a pack resolves its release in that pack.
  std::optional<resource_context_scope> context;
  // The slot is read before the delete, and the scope lives to the end of the function, so the
  // pack's context covers the whole release. It ends before the lock does, being declared after
  // it.
  if (e->is_actor())
    if (resource_pack_slot* slot = static_cast<actor*>(e)->pack_slot) context.emplace(slot);
  // Harmless when destroy_all has already cleared the entry: nothing matches and only delayed
  // requests are dropped.
  list->remove(e);
  // Only entities marked as constructed are deleted; the others give up their members and the
  // object itself is not deleted here.
  if (e->flags2 & entity_base::flags2_constructed)
    delete e;
  else
    e->release_members();
}

// Detaches the entity without destroying it or changing its entry in the lists. The region update
// is requested after the unlink, when the entity no longer has its parent.
void entity_release_to_world(world_entity_list* list, entity_base* e) {
  if (!e) return;
  // Unlinking also takes it off its carrier's attached list.
  e->unlink_from_parent();
  if (e->is_entity()) static_cast<entity*>(e)->request_region_update();
}
