/*
 * Builds actors on the heap or brings them up over pack images, sets up their animation, AI and
 * script, and takes them down again. A loaded actor passes through unmash, which reads the parts
 * and resolves its resources, then post_unmash, which clears run-time state and ends in
 * init(true), and later setup; a heap actor starts with init(false). Both end in tear_down_actor,
 * where the keep argument and the flags2 bits decide which blocks are freed and which stay in pack
 * memory. The accessors cope with absent parts, and a per-frame list gives conglomerates random
 * variants.
 */
#include "entity/actor/actor.h"

#include <cstring>
#include <new>
#include <optional>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_lock.h"
#include "entity/model/entity_math.h"
#include "entity/model/services/entity_interface_services.h"
#include "entity/model/services/entity_world_services.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "resources/mash/mash_string.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/world_pack_stack.h"
#include "resources/params/param_list.h"
#include "resources/resource_type_table.h"
#include "entity/scene_entity_container.h"

namespace {

// The holder's 32 bytes of parameters are a parameter list whatever the AI
// makes of them: the image's walk reads them with the list's own steps.
param_list* holder_params(ai_holder* holder) { return reinterpret_cast<param_list*>(holder->params); }
// The cast writes into the holder itself, so a larger list would run over the core pointer that
// follows the parameters.
static_assert(sizeof(param_list) <= sizeof(ai_holder::params));

// The updater is an opaque type here, so its size in the image has to be given as a number; sizeof
// is not available.
constexpr uint32_t capsule_updater_size = 176;
constexpr uint32_t script_executable_type = 9;
constexpr uint32_t type_mesh = 17;
constexpr uint32_t type_skeleton = 19;
constexpr uint32_t type_skin_map = 26;
constexpr uint32_t collision_geometry_hash = mash_name_hash("collision_geometry");

// constinit makes the lock ready before any dynamic initialiser runs, so code in static
// constructors can already take it.
constinit recursive_lock g_world_object_lock{};

// The random state of the actors' variant seeds, apart from the C library's
// generator so that drawing seeds does not disturb the order of its draws.
uint32_t g_variant_random_state = 0;

motion_record make_default_motion_record() {
  motion_record record{};
  record.delta.set_identity();
  return record;
}

// Gives a value-initialised object, or null when the heap has no room, so callers must test the
// result. Blocks made here go back through heap_delete, which runs the destructor first.
template <class T>
T* heap_new() {
  void* block = heap_alloc_aligned(sizeof(T), alignof(T) < 4 ? 4 : alignof(T));
  return block ? ::new (block) T{} : nullptr;
}

template <class T>
void heap_delete(T* p) {
  if (!p) return;
  p->~T();
  heap_free(p);
}

// Takes the pointer by reference and clears it, so a second call for the same list does nothing.
void free_ignore_list(actor_ignore_list*& list) {
  if (!list) return;
  heap_free(list->items);
  heap_free(list);
  list = nullptr;
}

}  // namespace

// ---- construction ----

actor::actor(string_hash entity_id, uint32_t initial_flags) : entity(entity_id, initial_flags) {
  extension = nullptr;
  init(false);
}

actor::~actor() { tear_down_actor(false); }

// Steps the shared state and stores a mixed copy of it as the seed; the mixing never feeds back
// into the state. From state 0 the step gives 12345, which is kept, and the first mix gives 12345
// ^ 6 = 12351. Unsigned arithmetic wraps, as the generator needs.
void actor::redraw_random_seed() {
  uint32_t s = g_variant_random_state * 1103515245u + 12345u;
  g_variant_random_state = s;
  uint32_t t = s ^ (s >> 11);
  t ^= (t & 0xFF3A58ADu) << 7;
  t ^= (t & 0xFFFFDF8Cu) << 15;
  random_seed = t * 1103515245u + 12345u;
}

// The constructor passes false and gets every part cleared; post_unmash passes true and keeps the
// parts unmash has read, tying them to this actor instead. The steps after the branch serve both.
void actor::init(bool loaded) {
  if (!loaded) {
    colgeom = nullptr;
    mesh = nullptr;
    extension = nullptr;
    skeleton = nullptr;
    skin_map = nullptr;
    ai_holder = nullptr;
    capsule_updater = nullptr;
    skeleton_name = nullptr;
    pack_slot = nullptr;
    render_variant = 0;
    visual_centre = vector3d(0, 0, 0);
    redraw_random_seed();
    act_exclusion = 0;
  } else {
    // The collision steps below read these; the image's words are stale.
    anim_controller = nullptr;
    collision_placement = nullptr;
    if (colgeom) actor_physics().set_owner(colgeom, this);
    if (interfaces && interfaces->has(interface_type_physical)) flags |= flag_active;
    if (colgeom) enable_collisions(1, 1);
    if (capsule_updater) actor_physics().bind_updater(capsule_updater, this);
    if (get_mesh_piece_count() >= 1) flags2 |= flags2_has_mesh_pieces;
  }
  // The mesh bit survives only when the geometry really is a mesh or a convex hull; without
  // geometry the kind is 0. A conglomerate keeps its bit unchecked, since its members read it from
  // the owner below.
  if ((flags2 & flags2_mesh_collision) && !is_conglomerate()) {
    uint32_t kind = colgeom ? actor_physics().kind(colgeom) : 0;
    if (kind != colgeom_mesh && kind != colgeom_convex_hull) flags2 &= ~flags2_mesh_collision;
  }
  // Here the extension is either null or part of the image, so the heap bit must be off;
  // ensure_extension sets it when it allocates one. A stale bit would make the tear-down free pack
  // memory.
  flags2 &= ~(flags2_queued_moved | flags2_extension_on_heap);
  anim_controller = nullptr;
  collision_placement = nullptr;
  if (colgeom) {
    bool mesh_kind = (flags2 & flags2_mesh_collision) != 0;
    // A member without the bit takes it over from its conglomerate, so one bit on the owner marks
    // all members that have geometry.
    if (!mesh_kind && is_member()) {
      entity_base* owner = get_conglom_owner();
      mesh_kind = owner && (owner->flags2 & flags2_mesh_collision);
    }
    if (mesh_kind) flags |= flag_mesh_collider;
  }
  physics_record = 0;
}

// ---- loading ----

void actor::unmash(mash_info& info, void* owner, uint32_t section) {
  entity::unmash(info, owner, section);
  // The pointer words of an image hold nothing usable: each part is set
  // from the stream or cleared.
  skeleton_name = nullptr;
  skeleton = nullptr;
  skin_map = nullptr;
  anim_controller = nullptr;
  extension = nullptr;
  colgeom = nullptr;
  mesh = nullptr;
  collision_placement = nullptr;
  pack_slot = nullptr;
  ai_holder = nullptr;
  capsule_updater = nullptr;
  physics_record = 0;

  // The optional parts follow one another in the stream, each behind its own presence mark. The
  // order of these blocks is therefore the file format: skeleton name, extension, geometry, AI
  // holder, capsule updater, then the mesh hash that resolve_resources takes.
  if (info.read_presence()) {
    auto* name = reinterpret_cast<mString*>(info.take(section, 4, sizeof(mString)));
    if (name) {
      // The name is only kept once its characters have been read; otherwise the failure is
      // recorded and the check at the end drops the other parts too.
      if (mash_unmash_string_from(*name, info, 1, section))
        skeleton_name = name;
      else
        info.fail(mash_fault_overrun);
    }
  }
  if (info.read_presence()) {
    auto* ext = reinterpret_cast<actor_extension*>(info.take(section, 4, sizeof(actor_extension)));
    if (ext) {
      extension = ext;
      ext->script_key = nullptr;
      ext->als = nullptr;
      // The script key and the animation holder have presence marks of their own, nested in the
      // extension's, so they are read only when there is an extension to hold them.
      if (info.read_presence()) ext->script_key = reinterpret_cast<resource_key*>(info.take(section, 4, 8));
      if (info.read_presence()) {
        ext->als = reinterpret_cast<als_holder*>(info.take(section, 8, sizeof(als_holder)));
        if (ext->als) ext->als->object = nullptr;
      }
    }
  }
  if (info.read_presence()) {
    // Collision classes are mashable objects of the collision area; their
    // class table sits at the start like every mash object's.
    colgeom = reinterpret_cast<collision_geometry*>(
        mash_read_object(info, collision_geometry_hash, this, section));
  }
  if (info.read_presence()) {
    ai_holder = reinterpret_cast<::ai_holder*>(info.take(section, 8, sizeof(::ai_holder)));
    if (ai_holder) {
      // The core word of the image is no pointer. setup builds the core later, and get_ai_core
      // must answer null until then.
      ai_holder->core = nullptr;
      holder_params(ai_holder)->unmash(info, this, section);
    }
  }
  if (info.read_presence()) {
    capsule_updater =
        reinterpret_cast<::capsule_updater*>(info.take(section, 4, capsule_updater_size));
    if (capsule_updater) actor_physics().updater_unmash(capsule_updater, &info, section);
  }
  if (!info.ok()) {
    // A part that could not be read is not left half-referenced.
    skeleton_name = nullptr;
    extension = nullptr;
    colgeom = nullptr;
    ai_holder = nullptr;
    capsule_updater = nullptr;
    return;
  }
  resolve_resources(info, section);
}

// Looks up the skeleton and the skin map under the same hash, that of the skeleton name, told
// apart by type code. Without a name or a searchable pack both stay null.
void actor::resolve_resources(mash_info& info, uint32_t section) {
  pack_slot = world_current_pack();
  resource_pack_slot* slot = pack_slot;
  skeleton = nullptr;
  skin_map = nullptr;
  if (skeleton_name && !skeleton_name->empty() && slot && slot->is_searchable()) {
    uint32_t h = string_hash(skeleton_name->c_str()).value;
    resource_context_scope scope(slot);
    skeleton = resource_find_by_type_code(h, resource_type_code_word(type_skeleton), nullptr);
    // TODO(anim): the map is handed to the animation as it lies in the pack.
    // How its array of skeleton pointers is stored in the file (and so fixed
    // up and checked against the pack's skeletons) is not known, so a
    // damaged map is not caught here.
    skin_map = resource_find_by_type_code(h, resource_type_code_word(type_skin_map), nullptr);
  }
  // The mesh hash is taken whether or not a skeleton was found, so the stream stays in step. A
  // word that could not be read leaves the hash at 0, which means no mesh.
  const uint8_t* word = info.take(section, 4, 4);
  uint32_t mesh_hash = 0;
  if (word) std::memcpy(&mesh_hash, word, 4);
  mesh = nullptr;
  if (mesh_hash != 0) {
    resource_context_scope scope(slot);
    void* handle = nullptr;
    resource_renderer_lookup(&handle, mesh_hash, resource_type_code_word(type_mesh), nullptr);
    mesh = static_cast<nglMesh*>(handle);
  }
}

void actor::post_unmash() {
  entity::post_unmash();
  if (skeleton_name) skeleton_name->count_instance();
  // Clears the words that only have a meaning at run time. The script key and the animation holder
  // stay, because unmash has just set them and setup needs them.
  if (extension) {
    extension->ignore_list = nullptr;
    extension->tint = nullptr;
    extension->motion = nullptr;
    extension->entity_script = nullptr;
    extension->script_pack = nullptr;
    extension->script_detached = 0;
    if (extension->als) extension->als->object = nullptr;
  }
  if (colgeom) actor_physics().post_unmash(colgeom);
  if (ai_holder) holder_params(ai_holder)->reset();
  if (capsule_updater) actor_physics().updater_post_unmash(capsule_updater);
  // Comes last because init binds the geometry and the updater to this actor, and both must have
  // finished their own post-unmash step by then.
  init(true);
}

// ---- set-up ----

void actor::setup(uint32_t arg) {
  mark_visual_centre_stale(0);
  if (extension && extension->als) {
    als_holder* holder = extension->als;
    holder->object = nullptr;
    if (holder->key.name != 0) {
      void* shared = resource_find(holder->key, nullptr, nullptr);
      if (shared) holder->object = actor_anim().create_als(this, shared);
    }
  }
  // The qualified call is essential: actor's own bind_interfaces calls setup(0), so an unqualified
  // one would recurse without end.
  entity_base::bind_interfaces();
  if (ai_holder && !entity_world().pack_building_mode()) {
    ai_holder->core = nullptr;
    if (ai_holder->key.name != 0) {
      void* resource = resource_find(ai_holder->key, nullptr, nullptr);
      // The core is stored in the holder before setup_core runs, so get_ai_core already finds it
      // during that call. It also receives the holder's parameter bytes by address, which ties its
      // life to the holder's.
      if (resource) ai_holder->core = actor_ai().create_core(resource, ai_holder->params, this);
    }
    if (ai_holder->core) {
      actor_ai().setup_core(ai_holder->core, arg);
      actor_ai().create_slim_controllers(ai_holder->core);
    }
  }
  if (extension && extension->script_key && extension->script_key->name != 0) {
    // The pack in which the script is found is remembered, since its name is the second hash for
    // spawning and release_script needs the same pair to unload. Without a pack the second hash is
    // 0.
    resource_pack_slot* found = nullptr;
    resource_find(*extension->script_key, nullptr, &found);
    extension->script_pack = found;
    uint32_t second_hash = found ? found->key.name : 0;
    extension->entity_script =
        actor_script().spawn_entity_script(this, *extension->script_key, extension->script_object, second_hash);
    extension->script_detached = 0;
  }
}

// ---- extension, script, tear-down ----

actor_extension* actor::ensure_extension() {
  if (extension) return extension;
  auto* ext = heap_new<actor_extension>();
  if (!ext) return nullptr;
  auto* key = heap_new<resource_key>();
  if (!key) {
    heap_delete(ext);
    return nullptr;
  }
  // The key starts with name 0, for which setup spawns no script.
  key->set(0, script_executable_type);
  ext->script_key = key;
  ext->mass = 0.0f;
  ext->word_40 = -1;
  extension = ext;
  // Tells tear_down_actor to free the extension and its key rather than treat them as pack memory.
  flags2 |= flags2_extension_on_heap;
  return ext;
}

// Destroys the running instance unless it was detached, and unloads the executable in both cases.
// Does nothing when there is neither an instance nor a detached script.
void actor::release_script() {
  if (!extension || (!extension->entity_script && !extension->script_detached)) return;
  if (!extension->script_detached && extension->entity_script)
    actor_script().destroy_instance(extension->entity_script);
  extension->entity_script = nullptr;
  uint32_t name = extension->script_key ? extension->script_key->name : 0;
  uint32_t second = extension->script_pack ? extension->script_pack->key.name : 0;
  actor_script().unload_executable(name, second);
}

// The run-time parts of an extension, freed; the extension itself stays.
void actor::release_extension() {
  if (!extension) return;
  free_ignore_list(extension->ignore_list);
  heap_delete(extension->tint);
  extension->tint = nullptr;
  heap_delete(extension->motion.get());
  // This pointer counts its changes, which is how a reader holding an address from
  // abs_position_storage learns that the freed record is no longer the place to read.
  extension->motion = nullptr;
  release_script();
  if (extension->als && extension->als->object) {
    actor_anim().destroy_als(extension->als->object);
    extension->als->object = nullptr;
  }
}

void actor::tear_down_actor(bool keep) {
  // The pack's context stays in force until the function returns, so every release below runs
  // inside it. An actor without a pack slot runs in whatever context is current.
  std::optional<resource_context_scope> context;
  if (pack_slot) context.emplace(pack_slot);
  // 2. the AI
  if (ai_holder) {
    // The core was created over the holder's parameters, so it has to go before they are released.
    if (ai_holder->core) actor_ai().destroy_core(ai_holder->core);
    ai_holder->core = nullptr;
    holder_params(ai_holder)->release();
    // The holder's block is freed only for a constructed actor that is not keeping its memory; a
    // loaded one lies inside the pack image.
    if (!keep && (flags2 & flags2_constructed)) heap_free(ai_holder);
    ai_holder = nullptr;
  }
  // 3. physics
  if (flags2 & flags2_physics) {
    if (interface_table_has_physical(this))
      entity_interfaces().stop_prop_physics(this);
    else
      actor_physics().destroy_entity_record(this);
  }
  // 4. path obstacles
  if (actor_ai().path_obstacles_active() && (flags & flag_in_dynamic_collision)) {
    flags &= ~flag_in_dynamic_collision;
    actor_ai().remove_path_obstacle(this);
  }
  // 5.
  if (physics_record) {
    actor_physics().release_attachment(physics_record);
    physics_record = 0;
  }
  actor_physics().remove_from_world(this);
  // 6.-8.
  // Geometry and an updater that lie in pack memory get their release in
  // place when the pack's bytes stay; run-time ones are freed.
  if (colgeom && keep && !actor_physics().is_runtime_owned(colgeom)) actor_physics().release(colgeom);
  // Goes through the setter because that destroys run-time geometry; geometry from the pack only
  // loses its reference.
  set_colgeom(nullptr);
  if (capsule_updater) {
    if (!actor_physics().updater_is_loaded(capsule_updater))
      actor_physics().free_updater(capsule_updater);
    else if (keep)
      actor_physics().release_updater(capsule_updater);
  }
  capsule_updater = nullptr;
  heap_free(collision_placement);
  collision_placement = nullptr;
  // 9. the animation logic system
  if (extension && extension->als) {
    if (extension->als->object) actor_anim().destroy_als(extension->als->object);
    // Cleared so that release_extension, which destroys the same object when called by itself,
    // does not do it a second time.
    extension->als->object = nullptr;
  }
  // 10. the extension
  if (extension) {
    if (flags2 & flags2_extension_on_heap) {
      // Must come before the key is deleted, because release_script reads the key's name to unload
      // the executable.
      release_script();
      heap_delete(extension->script_key);
      free_ignore_list(extension->ignore_list);
      heap_delete(extension->tint);
      heap_delete(extension->motion.get());
      heap_delete(extension.get());
      flags2 &= ~flags2_extension_on_heap;
    } else {
      release_extension();
    }
    extension = nullptr;
  }
  // 11. the animation controller
  if (anim_controller) {
    actor_anim().destroy_controller(anim_controller);
    anim_controller = nullptr;
  }
  // 12. a heap actor's skeleton name
  if (!keep && skeleton_name) {
    // A constructed actor owns the string object and its block. A loaded one has the object in the
    // image, so it is finalized in place and its block is not freed.
    if (flags2 & flags2_constructed) {
      skeleton_name->~mString();
      heap_free(skeleton_name);
    } else {
      skeleton_name->finalize();
    }
    skeleton_name = nullptr;
  }
  mesh = nullptr;
  scene_entity_world().forget_entity(handle);
}

// The tear-down leaves the skeleton name alone when keep is true, so it is finalized here. The
// base class releases its own members last, after the parts built on top of them.
void actor::release_members() {
  tear_down_actor(true);
  if (skeleton_name) {
    skeleton_name->finalize();
    skeleton_name = nullptr;
  }
  entity::release_members();
}

// ---- accessors ----

als::animation_logic_system* actor::get_als() const {
  if (!extension || !extension->als) return nullptr;
  return extension->als->object;
}

// Setting the geometry the actor already has is harmless: the old one is destroyed only if it
// differs from the new one and is run-time owned.
void actor::set_colgeom(collision_geometry* geometry) {
  if (colgeom && colgeom != geometry && actor_physics().is_runtime_owned(colgeom)) actor_physics().destroy(colgeom);
  colgeom = geometry;
}

// Bit 0x2 of the geometry's flag word counts only while the actor's collisions are switched on;
// has_door_collision reads bit 0x10 under the same conditions.
bool actor::has_dynamic_collision() const {
  return colgeom && (flags & flag_collisions) && (actor_physics().flag_word(colgeom) & 0x2);
}

bool actor::has_door_collision() const {
  return colgeom && (flags & flag_collisions) && (actor_physics().flag_word(colgeom) & 0x10);
}

uint32_t actor::get_mesh_piece_count() const {
  if (!mesh) return 0;
  actor_mesh_facts facts{};
  return actor_render().mesh_facts(mesh, &facts) ? facts.piece_count : 0;
}

// Values below 0.0001 count as not given. With 0 from the physical interface and 80 in the
// extension the result is 80; with 0.00005 in both it is 0.
float actor::get_mass() {
  if (interface_table_has_physical(this)) {
    float m = entity_interfaces().physical_mass(this);
    if (m >= 0.0001f) return m;
  }
  if (extension && extension->mass >= 0.0001f) return extension->mass;
  return 0.0f;
}

// The AI core has the first word, then the damage interface, where 0 hit points means dead. An
// actor with neither counts as alive.
bool actor::is_alive() const {
  if (ai_core* core = get_ai_core()) return actor_ai().is_alive(core);
  if (interface_table_has_damage(this)) return entity_interfaces().damage_hit_points(this) > 0.0f;
  return true;
}

bool actor::is_vehicle_placeholder() const {
  if (!mesh) return false;
  actor_mesh_facts facts{};
  if (!actor_render().mesh_facts(mesh, &facts) || !facts.name) return false;
  return std::strstr(facts.name, "vehicle_placeholder") != nullptr;
}

// Team 20 stands for no allegiance here, both as the fallback without an AI core and as a core's
// own answer, and is never hostile. Other teams are tested against team 0.
bool actor::is_hostile_to_hero() const {
  ai_core* core = get_ai_core();
  uint32_t team = core ? actor_ai().team(core) : 20u;
  if (team == 20u) return false;
  return actor_ai().team_hates(team, 0);
}

void* actor::get_voice_box() {
  ai_core* core = get_ai_core();
  return core != nullptr ? actor_ai().voice_box(core) : nullptr;
}

// Asks for the holder, not the core, so the question is passed on even when setup built no core.
bool actor::is_inside_car() const {
  if (!has_ai()) return false;
  return actor_ai().is_inside_car(this);
}

// ---- animation controller ----

void actor::ensure_animation_controller() {
  if (anim_controller) return;
  anim_controller = actor_anim().create_controller(this, skeleton, skin_map);
}

// Reads only: an actor without a controller gets 1.0 and none is created for it. The shared lock
// is held for the length of the read.
float actor::get_floor_offset() {
  if (!anim_controller) return 1.0f;
  entity_lock_scope guard(world_object_lock());
  return actor_anim().floor_offset(anim_controller, skeleton);
}

void actor::set_controller_blend(uint32_t a, uint32_t b) {
  ensure_animation_controller();
  if (anim_controller) actor_anim().set_blend_words(anim_controller, a, b);
}

// Unlike the setter this never creates a controller, since one that does not exist has no blend to
// clear.
void actor::clear_controller_blend() {
  if (anim_controller) actor_anim().set_blend_words(anim_controller, 0, 0xFFFFFFFFu);
}

// Looks for the lower-cased name and then, unless the actor has a variant interface, for the name
// with "000" added: "Jaw" is tried as "jaw" and "jaw000". The actor's own pack is searched first,
// the shared pack only if that finds nothing.
void* actor::find_morph(const char* name, uint32_t) {
  if (!name || !*name) return nullptr;
  char lower[256];
  char with_suffix[260];
  size_t n = 0;
  // Names are cut at 255 characters. With the three zeros and the terminator that makes 259 bytes,
  // which fit the 260 of the second buffer.
  for (; name[n] && n < sizeof(lower) - 1; ++n) {
    char c = name[n];
    lower[n] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  lower[n] = 0;
  std::memcpy(with_suffix, lower, n);
  std::memcpy(with_suffix + n, "000", 4);
  const bool try_suffix = !interface_table_has(this, interface_type_variant);
  // A lambda because the same search runs twice, and its result depends on the resource context in
  // force at the call.
  auto look = [&]() -> void* {
    void* m = actor_render().find_morph(string_hash(lower).value, lower);
    if (!m && try_suffix) m = actor_render().find_morph(string_hash(with_suffix).value, with_suffix);
    return m;
  };
  void* found;
  {
    resource_context_scope scope(pack_slot);
    found = look();
  }
  if (!found) {
    // The morphs of the shared pack of partition 3, once it is loaded.
    resource_partition* shared = resource_partition_get(3);
    worldly_pack_slot* first = shared && !shared->slots.empty() ? resource_partition_first_slot(3) : nullptr;
    if (first && first->state == pack_slot_loaded) {
      resource_context_scope scope(first);
      found = look();
    }
  }
  return found;
}

// ---- random variants ----

namespace {
constexpr uint32_t variant_list_capacity = 256;
uint32_t g_variant_handles[variant_list_capacity];
uint32_t g_variant_count = 0;
uint8_t g_variant_overflow_reported = 0;
}  // namespace

// A handle beyond the 256th is dropped, and only the first drop is reported until
// randomize_pending_variants empties the list.
void variant_conglomerates_add(uint32_t handle) {
  if (g_variant_count < variant_list_capacity) {
    g_variant_handles[g_variant_count++] = handle;
  } else if (!g_variant_overflow_reported) {
    g_variant_overflow_reported = 1;
    debug_printf("variant conglomerates: more than %u this frame; the rest keep their variant\n",
                 variant_list_capacity);
  }
}

void randomize_pending_variants() {
  for (uint32_t i = 0; i < g_variant_count; ++i) {
    // The list holds handles, not pointers, so an actor that has gone since it was added resolves
    // to null and is skipped.
    actor* a = actor_from_handle(g_variant_handles[i]);
    if (!a || !a->is_conglomerate() || !interface_table_has(a, interface_type_variant)) continue;
    if (entity_interfaces().variant_no_randomise(a)) continue;
    // The variant and the seed change under one hold of the render-list lock.
    actor_render().lock_render_lists();
    entity_interfaces().variant_set_random(a);
    a->redraw_random_seed();
    actor_render().unlock_render_lists();
  }
  // The whole list is dropped, skipped entries included, and the overflow report is armed again
  // for the next frame.
  g_variant_count = 0;
  g_variant_overflow_reported = 0;
}

// Built on the first call and then shared, so the reference stays valid and callers can only read
// it.
const motion_record& default_motion_record() {
  static const motion_record record = make_default_motion_record();
  return record;
}

recursive_lock& world_object_lock() { return g_world_object_lock; }

uint32_t record_name_hash(const actor* a) {
  return a != nullptr && a->skeleton_name != nullptr ? compute_string_hash(a->skeleton_name->c_str()) : 0u;
}
