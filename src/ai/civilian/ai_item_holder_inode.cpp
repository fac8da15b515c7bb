/*
 * Puts one item into an actor's hand, takes it out again and passes it between holders or into the
 * world. ai_item_transfer chooses the route and calls set_item on the holders involved, which does
 * the linking, collision and physics work; release_item_to_physics sets a thrown item moving.
 * Items let go into the world leave their slot in a shared registry, where a later transfer
 * without a giver finds it. That registry exists only while at least one holder is counted, and it
 * has its own lock besides each holder's.
 */
#include "ai/civilian/ai_item_holder_inode.h"

#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "core/math/matrix4x4.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/physical/physical_interface.h"
#include "physics/collision_geometry.h"
#include "resources/classes/mash_name_hash.h"

namespace {

constexpr uint32_t item_holder_kind = 4;

constexpr uint32_t object_dropped = mash_name_hash("OBJECT_DROPPED");
constexpr uint32_t object_transferred = mash_name_hash("OBJECT_TRANSFERRED");
constexpr uint32_t object_takenup = mash_name_hash("OBJECT_TAKENUP");
constexpr uint32_t right_hand = mash_name_hash("BIP01 R HAND");
constexpr uint32_t right_prop_hand = mash_name_hash("BIP01_R_PROP_HAND");
constexpr uint32_t left_prop_hand = mash_name_hash("BIP01_L_PROP_HAND");

// The registry, its lock and the holder count it lives by.
struct item_registry {
  std::vector<item_holder_record> records;
};
// Non-null exactly while g_holder_count is above 0; the two change together under g_registry_lock.
item_registry* g_registry = nullptr;
uint32_t g_holder_count = 0;
recursive_lock g_registry_lock{};

void holder_counted() {
  recursive_lock_guard guard(&g_registry_lock);
  if (g_holder_count == 0) g_registry = new item_registry();
  ++g_holder_count;
}

void holder_uncounted() {
  recursive_lock_guard guard(&g_registry_lock);
  // The count is unsigned, so going below 0 would wrap to a huge number and the registry would
  // never be made or freed again.
  if (g_holder_count == 0) return;
  if (--g_holder_count == 0) {
    // The records go with the registry: slots remembered for items still lying in the world are
    // forgotten when the last holder leaves.
    delete g_registry;
    g_registry = nullptr;
  }
}

void registry_append(uint32_t item, uint32_t slot) {
  recursive_lock_guard guard(&g_registry_lock);
  // Without a holder there is no registry and the record is silently dropped. No check for
  // duplicates is made here, so an item thrown twice can have two records.
  if (g_registry != nullptr) g_registry->records.push_back({item, slot});
}

// Takes no lock itself: its caller, ai_item_transfer, already holds the registry lock. Every
// record of the item is erased, so an older duplicate cannot supply a stale slot later.
void registry_remove_all(uint32_t item) {
  if (g_registry == nullptr) return;
  std::vector<item_holder_record>& r = g_registry->records;
  std::erase_if(r, [item](const item_holder_record& rec) { return rec.item == item; });
}

// The holder's member of that name when it is a conglomerate that has it,
// else the holder itself.
entity_base* hand_parent(actor* holder, uint32_t member) {
  // This test must come before the cast below, which is valid only for a holder that is a
  // conglomerate.
  if (!holder->has_member_for_linking(member)) return holder;
  entity_base* hand = static_cast<conglomerate*>(static_cast<entity_base*>(holder))->get_member_entity_by_name(member);
  return hand != nullptr ? hand : holder;
}

void link_with_identity(entity_base* item, entity_base* parent) {
  item->set_parent(parent);
  matrix4x4 identity;
  identity.set_identity();
  // Set after the parent, so the identity is relative to the new parent and the item sits exactly
  // on the hand's origin and axes.
  item->set_rel_po(identity);
}

// The ped code's prop attachment: the right prop hand for class 0, the left
// for class 1, shown.
void ped_attach_prop(actor* holder, entity_base* item, int32_t hand_class) {
  link_with_identity(item, hand_parent(holder, hand_class == 1 ? left_prop_hand : right_prop_hand));
  item->set_visible(true, false);
}

}  // namespace

int32_t item_kind_sign(uint32_t kind) {
  switch (kind) {
    case 0: case 3: case 16: case 17: case 18: case 19:
      return -1;
    case 1: case 5: case 6: case 8: case 9: case 12:
      return 1;
    default:
      return 0;
  }
}

ai_item_holder_inode::ai_item_holder_inode()
    : item(0), hold_slot(0), fresh(0), pad_57{}, counted(0), lock{} {
  holder_counted();
  counted = 1;
}

ai_item_holder_inode::~ai_item_holder_inode() {
  // Only the low byte counts as the flag; the upper three bytes are ignored.
  if ((counted & 0xFFu) != 0) holder_uncounted();
  counted = 0;
}

void ai_item_holder_inode::post_unmash() {
  info_node::post_unmash();
  // A lock state read from a loaded image belongs to no running thread, so it is replaced before
  // anything can take the lock.
  lock = recursive_lock{};
  // Whatever the image held in this word: the load counts the holder now.
  holder_counted();
  counted = 1;
}

void ai_item_holder_inode::release_members() {
  if ((counted & 0xFFu) != 0) holder_uncounted();
  counted = 0;
  info_node::release_members();
}

void ai_item_holder_inode::set_owner(ai_core* core) {
  info_node::set_owner(core);
  // Written directly and not through set_item, so the former item is not unlinked and hears no
  // event; hold_slot keeps its old value.
  item = 0;
  fresh = 1;
  if (core != nullptr) core->held_item_kind = 0;
}

void ai_item_holder_inode::reset() {
  fresh = 1;
  set_item(0, 0, true);
}

void ai_item_holder_inode::set_item(uint32_t new_item, uint32_t slot, bool dropped) {
  recursive_lock_guard guard(&lock);
  actor* holder = get_actor();
  if (entity_base* old = entity_base_from_handle(item)) {
    old->set_parent_rel(nullptr);
    if (holder != nullptr) holder->remove_collision_ignorance(old->handle);
    // Sent while the item field still names the old entity, so a listener that reads this holder
    // sees the item it is losing.
    old->raise_event(dropped ? object_dropped : object_transferred);
  }
  item = new_item;
  hold_slot = slot;
  entity_base* held = entity_base_from_handle(new_item);
  // Covers both 0 and a handle that no longer resolves. The fields are already stored by then, so
  // users of item must resolve it before relying on it.
  if (held == nullptr) return;
  if (physical_interface* pi = find_physical_interface(held)) {
    if (pi->is_prop_physics_running()) pi->stop_prop_physics(false);
    pi->cancel_velocity(vector3d{0.0f, 0.0f, 0.0f}, true);
    pi->set_physics_enabled(false);
  }
  if (holder != nullptr) {
    ai_core* core = get_owner();
    if (!holder->is_hero() && core != nullptr && core->is_civilian()) {
      core->held_item_kind = slot;
      const int32_t hand_class = item_kind_sign(slot);
      // Slot 5 gives class 1 and the left prop hand, slot 2 gives 0 and the right one. Slot 3
      // gives -1: the item is not linked to any hand, yet its collisions are still switched below.
      if (hand_class != -1) ped_attach_prop(holder, held, hand_class);
    } else {
      link_with_identity(held, hand_parent(holder, right_hand));
    }
    held->enable_collisions(0, 1);
    holder->add_collision_ignorance(held->handle);
  }
  if (dropped) held->raise_event(object_takenup);
}

ai_item_holder_inode* item_holder_of(uint32_t handle) {
  actor* a = actor_from_handle(handle);
  ai_core* core = a != nullptr ? a->get_ai_core() : nullptr;
  if (core == nullptr) return nullptr;
  info_node* m = core->get_inode(item_holder_kind);
  // The exact class is compared before the cast, so another class found under this kind gives null
  // and is never read with the wrong layout.
  return m != nullptr && m->get_class_hash() == ai_item_holder_inode::mash_class_hash
             ? static_cast<ai_item_holder_inode*>(m)
             : nullptr;
}

void release_item_to_physics(uint32_t item, bool release, const vector3d& velocity, const vector3d& spin) {
  if (!release) return;
  actor* a = actor_from_handle(item);
  if (a == nullptr) return;
  // Makes the interface if the item has none, whereas set_item only looks for an existing one.
  physical_interface* pi = create_physical_interface_on_demand(a);
  if (pi == nullptr) return;
  if ((pi->flags & physical_interface::flag_auto_prop_blocked) == 0) {
    const conglomerate* c = as_conglomerate(a);
    const collision_geometry* g = a->get_colgeom();
    const uint32_t kind = g != nullptr ? g->get_geometry_kind() : 0;
    // A conglomerate without members does not qualify by itself; its geometry must then be a mesh
    // or a hull. Whatever fails here falls through to the simple body below.
    if ((c != nullptr && c->member_count() > 0) || kind == colgeom_kind_mesh || kind == colgeom_kind_convex_hull) {
      a->enable_collisions(1, 1);
      pi->set_physics_enabled(true);
      pi->mass = 0.1f;
      pi->set_velocity(velocity);
      pi->angular_velocity = spin;
      pi->start_prop_physics(velocity, 0.2f, false, true, true, 0);
      return;
    }
  }
  // A simple body that bounces off what it hits.
  pi->set_gravity_enabled(true);
  pi->set_physics_enabled(true);
  pi->set_sticky(false);
  pi->set_bouncy(true);
  pi->mass = 1.0f;
  pi->set_velocity(velocity);
  pi->angular_velocity = spin;
  pi->bounce_factor = 0.5f;
  pi->slide_factor = 0.75f;
}

void ai_item_transfer(uint32_t item, uint32_t from, uint32_t to, uint32_t slot) {
  constexpr uint32_t giver_slot = 0xFFFFFFFFu;
  // Null both when the receiver does not exist and when it exists without a holder; the later
  // lookups of the handle tell the two apart.
  ai_item_holder_inode* receiver = entity_base_from_handle(to) != nullptr ? item_holder_of(to) : nullptr;
  if (entity_base* giver_entity = entity_base_from_handle(from)) {
    ai_item_holder_inode* giver = item_holder_of(from);
    // A giver that exists but has no holder ends the transfer with nothing changed, even if the
    // receiver could take the item.
    if (giver == nullptr) return;
    if (receiver != nullptr) {
      // Read before the giver is emptied, because set_item(0, 0, ...) overwrites hold_slot with 0.
      // With slot all ones and a giver's slot of 5, the receiver gets 5.
      const uint32_t used = slot == giver_slot ? giver->hold_slot : slot;
      giver->set_item(0, 0, false);
      // Empties the receiver in a step of its own so that its former item is told it was dropped;
      // the next call alone would report it as transferred.
      receiver->set_item(0, 0, true);
      receiver->set_item(item, used, false);
    } else if (entity_base_from_handle(to) != nullptr) {
      giver->set_item(0, 0, true);
    } else {
      // Recorded first for the same reason: the next line clears the giver's hold_slot.
      registry_append(item, giver->hold_slot);
      giver->set_item(0, 0, false);
      vector3d linear{0.0f, 0.0f, 0.0f}, angular{0.0f, 0.0f, 0.0f};
      if (physical_interface* pi = find_physical_interface(giver_entity)) {
        pi->get_velocity(linear);
        angular = pi->angular_velocity;
      }
      // Comes after the giver has let go, so the item is already unlinked when it starts to move.
      // Without a physical interface on the giver both velocities stay 0.
      release_item_to_physics(item, true, linear, angular);
    }
    return;
  }
  // No giver: the registry stays locked through the receiver's calls.
  recursive_lock_guard guard(&g_registry_lock);
  const int32_t found = item_holder_registry_find(item);
  if (receiver != nullptr) {
    uint32_t used = slot == giver_slot ? 0 : slot;
    if (found >= 0) {
      // The remembered slot wins over the requested one: asked for 2 with 5 on record, the
      // receiver gets 5. It is copied out before the records are erased.
      used = g_registry->records[static_cast<uint32_t>(found)].hold_slot;
      registry_remove_all(item);
    }
    receiver->set_item(0, 0, true);
    receiver->set_item(item, used, false);
  } else if (entity_base_from_handle(to) == nullptr && found < 0) {
    registry_append(item, 0);
  }
}

int32_t item_holder_registry_find(uint32_t item) {
  recursive_lock_guard guard(&g_registry_lock);
  if (g_registry == nullptr) return -1;
  const std::vector<item_holder_record>& r = g_registry->records;
  // The oldest record wins: with items 7, 9, 7 a search for 7 gives index 0. The index goes stale
  // as soon as records are erased.
  for (size_t i = 0; i < r.size(); ++i)
    if (r[i].item == item) return static_cast<int32_t>(i);
  return -1;
}

uint32_t item_holder_registry_size() {
  recursive_lock_guard guard(&g_registry_lock);
  return g_registry != nullptr ? static_cast<uint32_t>(g_registry->records.size()) : 0;
}

item_holder_record item_holder_registry_at(uint32_t index) {
  recursive_lock_guard guard(&g_registry_lock);
  if (g_registry == nullptr || index >= g_registry->records.size()) return {0, 0};
  // Returns a copy, which stays valid after the lock is released and the vector changes.
  return g_registry->records[index];
}

bool item_holder_registry_exists() {
  recursive_lock_guard guard(&g_registry_lock);
  return g_registry != nullptr;
}

uint32_t item_holder_count() {
  recursive_lock_guard guard(&g_registry_lock);
  return g_holder_count;
}

void bind_item_holder_mash_classes() { mash_bind_class<ai_item_holder_inode>(); }

void item_holder_answers(interfaces_ai_services& s) {
  // A dying actor's item goes into the world: the hero's hand-off takes
  // none, so it is let go with the actor's velocities and remembered.
  s.ai_release_held_item = [](entity_base* owner) {
    ai_item_holder_inode* holder = owner != nullptr ? item_holder_of(owner->handle) : nullptr;
    if (holder == nullptr || entity_base_from_handle(holder->item) == nullptr) return;
    // Handle 0 names no receiver, so the transfer takes its world route; that route records the
    // holder's own slot and does not use the last argument.
    ai_item_transfer(holder->item, owner->handle, 0, 0xFFFFFFFFu);
  };
}
