/*
 * Turns the bytes of an effect library resource into an index of definitions searchable by name,
 * and takes it apart again at unload. The handler drives this: a load builds the library, puts it
 * in the resource entry and registers it with the manager, and an unload reverses those steps.
 * Loaded nodes, entries and definitions lie inside the resource's bytes, so these must outlive the
 * library. The effect classes have to be registered before the first load, because an unknown
 * class makes it fail.
 */
#include "world/effects/ise_library.h"

#include "resources/classes/mash_class_glue.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"
#include "resources/packs/pack_format.h"
#include "world/effects/ise_component.h"
#include "world/effects/ise_effect.h"
#include "world/effects/kinds/ise_cam_shake.h"
#include "world/effects/kinds/ise_efx_wrapper.h"
#include "world/effects/kinds/ise_kinds.h"
#include "world/effects/kinds/ise_point_light.h"
#include "world/effects/kinds/ise_tentacle_orbiter_spawner.h"
#include "world/effects/ise_manager.h"
#include "world/effects/kinds/ise_meta.h"
#include "world/effects/trails/ise_rom_emitter.h"
#include "world/effects/trails/ise_spline_emitter.h"
#include "world/effects/trails/ise_trail.h"

namespace Ise {

Library* ise_library_load(uint8_t* bytes, uint32_t size, uint32_t key) {
  mash_info info(2, bytes, size, true);
  if (!info.ok()) return nullptr;
  auto* library = reinterpret_cast<Library*>(info.take(0, 4, sizeof(Library)));
  if (library == nullptr) return nullptr;
  const uint32_t stored = info.read_prefix();
  // The tree is rebuilt by the inserts below, so whatever count and root the bytes held is
  // dropped; the stored node count comes from the prefix stream instead.
  library->effects.count = 0;
  library->effects.root = nullptr;
  // The stored count is not trusted by itself: with a count of 9 and one node present, the second
  // pass runs past stream 0, take returns null and the load is refused.
  for (uint32_t i = 0; i < stored && info.ok(); ++i) {
    auto* node = reinterpret_cast<mash_avl_node*>(info.take(0, 4, sizeof(mash_avl_node)));
    if (node == nullptr) break;
    // Every node carries its entry and every entry its effect: anything
    // else is not a library.
    if (!info.read_presence()) {
      info.fail(mash_fault_bad_marker);
      break;
    }
    auto* entry = reinterpret_cast<mash_avl_entry*>(info.take(0, 4, sizeof(mash_avl_entry)));
    if (entry == nullptr) break;
    if (!info.read_presence()) {
      info.fail(mash_fault_bad_marker);
      break;
    }
    Effect* effect = mash_read_object<Effect>(info, library, 0);
    if (effect == nullptr) break;
    // Both pointers are set before the insert, so a linked node always leads to its effect.
    entry->object = effect;
    node->entry = entry;
    // A second effect of a name stays unlinked: the first one wins.
    library->effects.insert(node);
  }
  // The walk reported its first fault; what it linked lies in the bytes and
  // needs no freeing.
  if (!info.ok()) return nullptr;
  // Measured from the map, not from the library's start: with the library at byte 16, the map at
  // 20 and stream 0 used up to 240, the extent is 220.
  library->effects.in_place_extent = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(0)) -
                                                           reinterpret_cast<uintptr_t>(&library->effects));
  // Every linked effect is constructed before the first one gets its instance data. Both walks
  // follow the tree, so an unlinked duplicate gets neither.
  for (mash_avl_node* n = library->effects.first(); n != nullptr; n = mash_avl_map::next(n))
    mash_construct_loaded(static_cast<Effect*>(n->entry->object));
  for (mash_avl_node* n = library->effects.first(); n != nullptr; n = mash_avl_map::next(n))
    static_cast<Effect*>(n->entry->object)->AttachInstanceData();
  library->key = key;
  return library;
}

void ise_library_teardown(Library* library) {
  if (library == nullptr) return;
  // This has to come before the dismantling, since the walk needs the tree whole.
  for (mash_avl_node* n = library->effects.first(); n != nullptr; n = mash_avl_map::next(n))
    static_cast<Effect*>(n->entry->object)->DetachInstanceData();
  library->effects.dismantle([](mash_avl_entry* entry, bool in_place) {
    auto* effect = static_cast<Effect*>(entry->object);
    if (effect == nullptr) return;
    // An effect inside the resource's bytes was not allocated by itself, so it just gives up its
    // members; deleting it would hand the heap a pointer it never gave out.
    if (in_place)
      effect->release_members();
    else
      delete effect;
  });
}

Effect* ise_library_find(const Library* library, uint32_t name) {
  if (library == nullptr) return nullptr;
  return static_cast<Effect*>(library->effects.find(name));
}

void register_ise_classes() {
  static bool done = false;
  if (done) return;
  done = true;
  // In the registry's order; the registry builds each one in its scratch
  // block for its class table.
  mash_bind_class<CamShake>();
  mash_bind_class<cam_shake_params_record>();
  mash_bind_class<EFX_Wrapper>();
  mash_bind_class<ClampedAxis>();
  mash_bind_class<InfiniteAxis>();
  mash_bind_class<AdderComposite>();
  mash_bind_class<AverageComposite>();
  mash_bind_class<Constant>();
  mash_bind_class<KeyframeInterpolator>();
  mash_bind_class<LinearInterpolator>();
  mash_bind_class<SinOscilator>();
  mash_bind_class<Meta>();
  mash_bind_class<IsePointLight>();
  mash_bind_class<point_light_params_record>();
  mash_bind_class<RomSplineMatrixEmitter>();
  mash_bind_class<SplineMatrixEmitter>();
  mash_bind_class<SplinePointEmitter>();
  mash_bind_class<SplineRadial2Emitter>();
  mash_bind_class<SplineRadialVecEmitter>();
  mash_bind_class<Trail>();
  mash_bind_class<PostProcessEffect>();
  mash_bind_class<post_process_effect_param_collection>();
  mash_bind_class<post_process_effect_param>();
  mash_bind_class<RumbleEffect>();
  mash_bind_class<ise_rumble_params>();
  mash_bind_class<TentacleOrbiterSpawner>();
  mash_bind_class<ise_tentacle_orbiter_params_record>();
  register_effect_mash_classes();
}

namespace {

class ise_library_handler : public resource_handler_base {
 public:
  using resource_handler_base::resource_handler_base;

  uint32_t process_entry(uint32_t unloading, resource_entry* entry, time_budget* timer) override {
    if (entry->data == nullptr) return 0;
    auto* header = reinterpret_cast<mash_header*>(entry->data);
    if (!unloading) {
      Library* library = ise_library_load(entry->data, entry->size, entry->name);
      if (library == nullptr) {
        // The load has reported why; the entry is taken out of reach so no
        // lookup or unload touches the half-fixed bytes.
        if (entry->size >= sizeof(mash_header) && (reinterpret_cast<uintptr_t>(entry->data) & 3u) == 0)
          header->in_use = 0;
        // With the data pointer null, a later unload of this entry returns at the top.
        entry->data = nullptr;
        entry->object = nullptr;
        return 0;
      }
      header->in_use = 1;
      // Unload reads the library back from here.
      entry->object = library;
      Manager::instance()->register_library(library, entry->name);
    } else {
      auto* library = static_cast<Library*>(entry->get_object());
      // The in_use mark is cleared during unload, so a repeated unload stops here instead of
      // tearing down twice.
      if (library == nullptr || header->in_use == 0) return 0;
      // Unregistering comes first, so the manager no longer holds the library while its
      // definitions are taken apart.
      Manager::instance()->unregister_library(library);
      header->in_use = 0;
      ise_library_teardown(library);
    }
    return 0;
  }
};

}  // namespace

void install_ise_library_handler() {
  resource_handler_table_set(101, &make_resource_handler<ise_library_handler>);
}

}  // namespace Ise
