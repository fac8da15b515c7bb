/*
 * Turns a cut scene stored in a pack into a usable object and takes it apart again. Loading has
 * three steps: unmash walks the stored bytes and places the parts, check_loaded refuses values the
 * walk cannot catch, and post_unmash builds the actor tree, counts the names, looks up the
 * animations and registers the scene as live. Between the first and the last step the actor nodes
 * form a chain through their parent words, not a tree. release_members undoes the work, and
 * lookups hand out only scenes that are still registered.
 */
#include "world/missions/cutscenes/cut_scene.h"
#include "world/missions/cutscenes/cut_scene_player.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/debug/debug.h"
#include "core/math/scalar/saturating_trunc.h"
#include "core/strings/string_hash.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/record_vector_unmash.h"
#include "resources/packs/resource_context.h"

namespace {

// The scenes fixed up and not yet released, for the checks of pointers
// that come from scripts.
std::vector<cut_scene*>& live_scenes() {
  // Created on first use, so the list is ready however early a scene is loaded.
  static std::vector<cut_scene*> scenes;
  return scenes;
}

// ---- the actor tree ----

uint8_t height_of(const cut_scene_actor_node* n) { return n != nullptr ? n->height : 0; }

// Reads only the children's stored heights, so after a change nodes must be updated from the
// bottom up.
void fix_height(cut_scene_actor_node* n) { n->height = static_cast<uint8_t>(std::max(height_of(n->left), height_of(n->right)) + 1); }

// Hangs new_child where old_child was, or makes it the root when there is no parent. The old
// child's own links are not touched; the caller rewires them.
void replace_child(cut_scene_actor_node*& root, cut_scene_actor_node* parent, cut_scene_actor_node* old_child,
                   cut_scene_actor_node* new_child) {
  new_child->parent = parent;
  if (parent == nullptr)
    root = new_child;
  else if (parent->left == old_child)
    parent->left = new_child;
  else
    parent->right = new_child;
}

// Lifts the right child above n and returns it as the new top of this subtree. The child's left
// subtree holds keys between the two nodes, so it moves to n's right side and key order is kept.
cut_scene_actor_node* rotate_left(cut_scene_actor_node*& root, cut_scene_actor_node* n) {
  cut_scene_actor_node* r = n->right;
  replace_child(root, n->parent, n, r);
  n->right = r->left;
  if (n->right != nullptr) n->right->parent = n;
  r->left = n;
  n->parent = r;
  // n is now below r, so its height has to be right before r's is computed from it.
  fix_height(n);
  fix_height(r);
  return r;
}

// Mirror image of rotate_left: the left child rises, and its right subtree becomes n's left one.
cut_scene_actor_node* rotate_right(cut_scene_actor_node*& root, cut_scene_actor_node* n) {
  cut_scene_actor_node* l = n->left;
  replace_child(root, n->parent, n, l);
  n->left = l->right;
  if (n->left != nullptr) n->left->parent = n;
  l->right = n;
  n->parent = l;
  fix_height(n);
  fix_height(l);
  return l;
}

// Inserts the node (entry set, links cleared); false when its key is
// already held, which leaves the tree as it was.
bool tree_insert(cut_scene_actor_node*& root, cut_scene_actor_node* node) {
  node->left = node->right = node->parent = nullptr;
  node->height = 1;
  const uint32_t key = node->entry->name_hash;
  cut_scene_actor_node* parent = nullptr;
  for (cut_scene_actor_node* at = root; at != nullptr;) {
    const uint32_t k = at->entry->name_hash;
    // Nothing in the tree has been written yet at this point; only the new node's own links and
    // height were reset.
    if (key == k) return false;
    parent = at;
    at = key < k ? at->left : at->right;
  }
  node->parent = parent;
  if (parent == nullptr) {
    root = node;
    return true;
  }
  (key < parent->entry->name_hash ? parent->left : parent->right) = node;
  // Walks back to the root, updating heights and rotating where the sides differ by more than one.
  // Inserting 10, 30, 20 leaves 10 with a right side of height 2 and no left side. As 30 leans
  // left, it is first rotated right, then 10 is rotated left, and 20 ends on top.
  for (cut_scene_actor_node* n = parent; n != nullptr; n = n->parent) {
    fix_height(n);
    const int balance = height_of(n->left) - height_of(n->right);
    if (balance > 1) {
      if (height_of(n->left->left) < height_of(n->left->right)) rotate_left(root, n->left);
      n = rotate_right(root, n);
    } else if (balance < -1) {
      if (height_of(n->right->right) < height_of(n->right->left)) rotate_right(root, n->right);
      n = rotate_left(root, n);
    }
  }
  return true;
}

// ---- reading ----

void unmash_events(mash_record_vector<cut_scene_timed_event>& events, mash_info& info, uint32_t section) {
  events.owns_elements = 1;
  unmash_record_vector(events, info, section, 4);
}

// The name comes before the events because that is their order in the stored data. The target
// handle is not kept from the pack; it starts at 0.
void unmash_entry(cut_scene_actor_entry& e, mash_info& info, uint32_t section) {
  e.member_ref_name.unmash(info, &e, section);
  unmash_events(e.events, info, section);
  e.target_handle = 0;
}

void count_entry(cut_scene_actor_entry& e) { e.member_ref_name.count_instance(); }

// Gives back what unmash_entry placed, in reverse order. The entry's own memory is not freed here.
void release_entry(cut_scene_actor_entry& e) {
  release_record_vector(e.events);
  e.member_ref_name.finalize();
}

// Reads a counted array of plain records. An array that cannot be taken leaves count at 0, so a
// non-zero count guarantees a valid data pointer. bytes is the distance the section cursor moved,
// so it includes any alignment padding.
template <class T>
void unmash_block(cut_scene_block<T>& block, mash_info& info, uint32_t section) {
  block.count = info.read_prefix();
  block.data = nullptr;
  const uintptr_t start = reinterpret_cast<uintptr_t>(info.here(section));
  if (block.count != 0) {
    block.data = reinterpret_cast<T*>(info.take_array(section, 4, block.count, sizeof(T)));
    if (block.data == nullptr) block.count = 0;
  }
  block.bytes = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - start);
}

void unmash_shot(cut_scene_shot& s, mash_info& info, uint32_t section) {
  s.extra = nullptr;
  s.scene_anim = nullptr;
  // The optional word takes space in the pack only when its presence mark is set, so reading it
  // without the check would shift everything after it.
  if (info.read_presence()) s.extra = reinterpret_cast<uint32_t*>(info.take(section, 4, 4));
  unmash_block(s.regions, info, section);
  unmash_block(s.cameras, info, section);
  for (uint32_t i = 0; i < s.cameras.count && info.ok(); ++i) {
    cut_scene_camera_entry& c = s.cameras.data[i];
    c.camera_name.unmash(info, &c, section);
    c.second_name.unmash(info, &c, section);
  }
  // A camera list that ran out keeps only its whole entries' names; the
  // walk's fault refuses the scene anyway.
  if (!info.ok()) s.cameras.count = 0;
}

// Releases the camera names from last to first. The arrays lie in the pack's memory, so the blocks
// are only reset, not freed.
void release_shot(cut_scene_shot& s) {
  for (uint32_t i = s.cameras.count; i > 0; --i) {
    s.cameras.data[i - 1].second_name.finalize();
    s.cameras.data[i - 1].camera_name.finalize();
  }
  s.cameras = {};
  s.regions = {};
  s.extra = nullptr;
  s.scene_anim = nullptr;
}

// Writes at most why_size bytes, cutting a longer message short. It returns a value so that
// callers can put it before the comma in a return statement.
int report(char* why, uint32_t why_size, const char* text, uint32_t value) {
  return std::snprintf(why, why_size, "cut scene: %s (%u)", text, value);
}

}  // namespace

// ---- events and shots ----

int32_t cut_scene_timed_event::int_value() const {
  // An int event gives its stored bits, a float is cut to an integer within range, and a vector or
  // any other kind gives 0.
  if (kind_word == kind_int) return static_cast<int32_t>(value[0]);
  // A float from the file may be NaN or past the integers.
  return kind_word == kind_float ? saturating_trunc(float_value()) : 0;
}

// An int is converted by value, so a stored 3 becomes 3.0. For a vector the result is its first
// component, unlike int_value, which gives 0 there.
float cut_scene_timed_event::float_value() const {
  if (kind_word == kind_int) return static_cast<float>(static_cast<int32_t>(value[0]));
  if (kind_word != kind_float && kind_word != kind_vector) return 0.0f;
  float f;
  // Copies the bits instead of casting the pointer, since the storage is an array of integers.
  std::memcpy(&f, &value[0], 4);
  return f;
}

void cut_scene_timed_event::vector_value(float out[3]) const {
  if (kind_word != kind_vector) {
    out[0] = out[1] = out[2] = 0.0f;
    return;
  }
  std::memcpy(out, value, 12);
}

// A shot without an animation lasts 0 seconds. The pointer is filled in by post_unmash, so before
// that every shot reports 0.
float cut_scene_shot::duration() const {
  return scene_anim != nullptr ? mission_game().scene_anim_duration(scene_anim) : 0.0f;
}

// ---- the actor set ----

cut_scene_actor_entry* cut_scene_actor_set::find(uint32_t name_hash) const {
  // Follows the same ordering as tree_insert, so it works only once post_unmash has turned the
  // stored chain into a tree.
  for (cut_scene_actor_node* n = root; n != nullptr;) {
    if (n->entry->name_hash == name_hash) return n->entry;
    n = name_hash < n->entry->name_hash ? n->left : n->right;
  }
  return nullptr;
}

// ---- the scene ----

void cut_scene::unmash(mash_info& info, void* owner, uint32_t section) {
  // The actors: node room, presence, entry. The tree is linked after the
  // walk has succeeded; until then `root` chains the stored nodes through
  // their parent words in stored order.
  const uint32_t stored = info.read_prefix();
  const uintptr_t actors_start = reinterpret_cast<uintptr_t>(info.here(section));
  actors.root = nullptr;
  actors.count = 0;
  cut_scene_actor_node* last = nullptr;
  for (uint32_t i = 0; i < stored && info.ok(); ++i) {
    auto* node = reinterpret_cast<cut_scene_actor_node*>(info.take(section, 4, sizeof(cut_scene_actor_node)));
    if (node == nullptr) break;
    // The stored links mean nothing in memory, so they are wiped before the node is chained.
    std::memset(node, 0, sizeof(*node));
    // An absent actor still has its node room in the pack, which has been taken above. The node is
    // skipped, neither chained nor counted, so count can end up lower than the stored number.
    if (!info.read_presence()) continue;
    auto* entry = reinterpret_cast<cut_scene_actor_entry*>(info.take(section, 4, sizeof(cut_scene_actor_entry)));
    if (entry == nullptr) break;
    // Linked before its members are read, so a walk that stops inside them
    // still releases what they placed.
    node->entry = entry;
    // Emptied before the name is read, so a walk that fails in between leaves no stored words that
    // a release could take for a list.
    entry->events = {};
    entry->member_ref_name.unmash(info, entry, section);
    entry->events.owns_elements = 1;
    unmash_events(entry->events, info, section);
    entry->target_handle = 0;
    if (last == nullptr)
      actors.root = node;
    else
      last->parent = node;
    last = node;
    ++actors.count;
  }
  actors.bytes = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - actors_start);

  shots.owns_elements = 1;
  if (info.ok())
    unmash_record_vector(shots, info, section, 4, [&](cut_scene_shot& s) { unmash_shot(s, info, section); });
  else
    shots = {};
  end_camera.unmash(info, this, section);
  name.unmash(info, this, section);
  third_name.unmash(info, this, section);
  own_track.events = {};
  unmash_entry(own_track, info, section);
  pack_slot = nullptr;
}

// Must run after unmash and before post_unmash, because it follows the parent words as a chain.
// The inner loop stops at n, so each pair is compared once: the third actor is checked against the
// first and the second.
bool cut_scene::check_loaded(char* why, uint32_t why_size) const {
  // The walk's own faults are reported by the handler; these are the
  // scene's values that no read could catch.
  for (uint32_t i = 0; i < shots.count; ++i)
    if (shots.data[i] == nullptr) return report(why, why_size, "a shot slot is empty", i), false;
  // Keys are unique in the tree; a second actor under one key would be lost.
  for (cut_scene_actor_node* n = actors.root; n != nullptr; n = n->parent)
    for (cut_scene_actor_node* m = actors.root; m != n; m = m->parent)
      if (m->entry->name_hash == n->entry->name_hash)
        return report(why, why_size, "two actors share an entity name hash", n->entry->name_hash), false;
  return true;
}

void cut_scene::post_unmash() {
  // The stored chain becomes the tree.
  cut_scene_actor_node* chain = actors.root;
  actors.root = nullptr;
  while (chain != nullptr) {
    // Read before the insert, which clears the node's parent word and would cut off the rest of
    // the chain.
    cut_scene_actor_node* next = chain->parent;
    // The result can be ignored because check_loaded has refused scenes with repeated keys; a
    // rejected node would drop out of the tree.
    tree_insert(actors.root, chain);
    chain = next;
  }
  actors.for_each([](cut_scene_actor_entry& e) {
    count_entry(e);
    return true;
  });
  count_entry(own_track);
  end_camera.count_instance();
  name.count_instance();
  third_name.count_instance();
  for (uint32_t i = 0; i < shots.count; ++i) {
    // Used without a null test: check_loaded refuses a scene with an empty shot slot.
    cut_scene_shot* s = shots.data[i];
    for (uint32_t c = 0; c < s->cameras.count; ++c) {
      s->cameras.data[c].camera_name.count_instance();
      s->cameras.data[c].second_name.count_instance();
    }
    // A hash of 0 means the shot names no animation, so no lookup is made.
    s->scene_anim = s->scene_anim_hash != 0 ? mission_game().find_scene_anim(s->scene_anim_hash) : nullptr;
  }
  pack_slot = resource_context_current();
  flags &= ~flag_playing;
  // Comes last, so a scene becomes visible to lookups only when it is complete.
  live_scenes().push_back(this);
}

void cut_scene::release_members() {
  auto& live = live_scenes();
  // Taken off the list first, so that lookups stop returning the scene while it is being taken
  // apart. A scene that was never registered is simply not found here.
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  // A scene that plays is stopped before its parts go.
  if (g_cut_scene_player != nullptr) g_cut_scene_player->release_scene(this);
  release_record_vector(shots, [](cut_scene_shot& s) { release_shot(s); });
  release_entry(own_track);
  third_name.finalize();
  name.finalize();
  end_camera.finalize();
  // The nodes lie in the pack's bytes: only the entries' members go.
  actors.for_each([](cut_scene_actor_entry& e) {
    release_entry(e);
    return true;
  });
  actors.root = nullptr;
  actors.count = 0;
  actors.bytes = 0;
  pack_slot = nullptr;
}

// The sum over all shots, 0 for a scene without any. Shots lacking an animation add nothing.
float cut_scene::duration() const {
  float total = 0.0f;
  for (uint32_t i = 0; i < shots.count; ++i) total += shots.data[i]->duration();
  return total;
}

// Only compares addresses and never reads through the given pointer, so a stale or foreign pointer
// from a script gives null instead of a bad access.
cut_scene* cut_scene_find_live(const void* scene) {
  if (scene == nullptr) return nullptr;
  for (cut_scene* s : live_scenes())
    if (s == scene) return s;
  return nullptr;
}

// Null and empty names give null before any hashing takes place.
cut_scene* cut_scene_find(const char* name) {
  if (name == nullptr || *name == '\0') return nullptr;
  void* found = resource_find(resource_key(compute_string_hash(name), cut_scene_resource_type), nullptr, nullptr);
  // Only a scene this handler fixed up is handed out.
  return cut_scene_find_live(found);
}

void install_cut_scene_resource_handler() {
  // Registers the handler for the cut scene resource type, which is also the type cut_scene_find
  // puts in its key.
  resource_handler_table_set(cut_scene_resource_type, &make_resource_handler<mashable_resource_handler<cut_scene>>);
}
