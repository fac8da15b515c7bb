/*
 * Carries an effect from library bytes to a playing copy. unmash lays a definition's curve
 * bindings over the loaded image, Instantiate clones the effect and binds the cloned curves to
 * named axes, and DetachInstanceData takes the bindings down. Bindings may lie in the image or on
 * the heap, so cleanup decides for each part whether to free it or only release what it holds. The
 * 3D kind adds an attachment and a heap matrix that each copy owns.
 */
#include "world/effects/ise_effect.h"

#include <cstring>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "resources/mash/mash_object.h"
#include "resources/mash/mash_vector.h"
#include "world/effects/ise_component.h"
#include "world/effects/ise_manager.h"

namespace Ise {

namespace {

// Set in a holder vector's first padding byte when the instance-data block
// around it came from the heap rather than from the library's bytes.
constexpr uint8_t instance_data_on_heap = 1;

// Zeroed heap blocks have an extent of 0, so nothing in them counts as in place. The test is made
// per pointer, so heap cells added later to a block in the image are still freed.
bool holder_in_place(const HolderVector& v, const void* p) {
  return v.in_place_extent != 0 && mash_lies_in_place(&v, v.in_place_extent, p);
}

void release_curve(const HolderVector& v, Component* curve) {
  if (curve == nullptr) return;
  if (holder_in_place(v, curve))
    curve->release_members();
  else
    delete curve;
}

// A new zeroed block for the instance data, marked as heap.
InstanceData* new_instance_data(const ParameterDescription* description) {
  auto* data = static_cast<InstanceData*>(heap_alloc(sizeof(InstanceData)));
  if (data == nullptr) return nullptr;
  std::memset(data, 0, sizeof *data);
  data->description = description;
  data->holders.pad[0] = instance_data_on_heap;
  return data;
}

// count empty heap cells.
bool make_holders(HolderVector& v, uint32_t count) {
  if (count == 0) return true;
  auto** slots = static_cast<ParameterHolder**>(heap_alloc(count * sizeof(ParameterHolder*)));
  if (slots == nullptr) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // A failed cell stays null in the array, which is why the code walking the holders checks each
    // cell. The new memory is not assumed to be zeroed, so the curve pointer is cleared by hand.
    slots[i] = static_cast<ParameterHolder*>(heap_alloc(sizeof(ParameterHolder)));
    if (slots[i] != nullptr) slots[i]->object = nullptr;
  }
  v.data = slots;
  v.count = count;
  v.capacity = count;
  return true;
}

// Frees the cells and their curves; in-place parts are released, not freed.
void free_holders(HolderVector& v) {
  if (v.data != nullptr) {
    for (uint32_t i = v.count; i-- > 0;) {
      ParameterHolder* cell = v.data[i];
      if (cell == nullptr) continue;
      release_curve(v, cell->object);
      cell->object = nullptr;
      if (!holder_in_place(v, cell)) heap_free(cell);
    }
    if (!holder_in_place(v, v.data)) heap_free(v.data);
  }
  v.data = nullptr;
  v.count = 0;
  v.capacity = 0;
  // Cleared last, because the in-place tests above depend on it.
  v.in_place_extent = 0;
}

}  // namespace

Effect::Effect(const Effect& source) : mash_virtual_base() {
  start_sound = source.start_sound;
  stop_sound = source.stop_sound;
  listener = source.listener;
  callbacks = nullptr;
  instance_data = nullptr;
  reference_count = 1;
  name = source.name;
  owns_members = 0;
  std::memset(pad_33, 0, sizeof pad_33);
  named.init();
  state = state_cloned;
  is_definition = 0;
  user_value = 0;
  id = 0;
  // The deep copy of the bindings: each bound curve cloned.
  if (const InstanceData* from = source.instance_data) {
    instance_data = new_instance_data(from->description);
    if (instance_data != nullptr && make_holders(instance_data->holders, from->holders.count)) {
      for (uint32_t i = 0; i < from->holders.count; ++i) {
        const ParameterHolder* cell = from->holders.data[i];
        ParameterHolder* to = instance_data->holders.data[i];
        // Empty cells stay empty at the same index, so a binding keeps its position in the copy.
        if (to != nullptr && cell != nullptr && cell->object != nullptr) to->object = cell->object->Clone();
      }
    }
  }
}

Effect::~Effect() {
  // A clone's bindings go with it when nobody detached them first.
  if (instance_data != nullptr && !is_definition) DetachInstanceData();
  named.release();
}

void Effect::post_unmash() {
  named.post_unmash_objects();
  if (instance_data != nullptr)
    for (uint32_t i = 0; i < instance_data->holders.count; ++i) {
      ParameterHolder* cell = instance_data->holders.data[i];
      if (cell != nullptr && cell->object != nullptr) mash_construct_loaded(cell->object);
    }
  listener = nullptr;
  callbacks = nullptr;
  reference_count = 1;
  // The destructor skips the bindings of a definition; release_members takes them down instead.
  is_definition = 1;
  id = 0;
}

void Effect::release_members() {
  named.release();
  if (instance_data != nullptr) DetachInstanceData();
}

void Effect::unmash(mash_info& info, void* owner, uint32_t section) {
  named.unmash(info, this, section);
  // Nulled first and set only at the end when the read succeeded, so an early return never leaves
  // a half-read block attached.
  instance_data = nullptr;
  if (!info.read_presence()) return;
  auto* data = reinterpret_cast<InstanceData*>(info.take(section, 4, sizeof(InstanceData)));
  if (data == nullptr) return;
  // The description is the class's, found again when the effect is attached.
  data->description = nullptr;
  HolderVector& v = data->holders;
  // Not the heap mark, so DetachInstanceData leaves this block's memory to the image.
  v.pad[0] = 0;
  v.count = info.read_prefix();
  v.data = mash_ptr_slots_unmash<ParameterHolder>(info, section, v.count, [&]() -> ParameterHolder* {
    auto* cell = reinterpret_cast<ParameterHolder*>(info.take(section, 4, sizeof(ParameterHolder)));
    if (cell == nullptr) return nullptr;
    mash_read_object_pointer<Component>(cell->object, info, this, section);
    return info.ok() ? cell : nullptr;
  });
  v.capacity = v.count;
  // The extent runs from the vector to the read position after its cells and curves: with the
  // vector at 0x1000 and the position at 0x1080 it is 0x80, and pointers within those bytes are
  // not freed.
  v.in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(section)) - reinterpret_cast<uintptr_t>(&v));
  if (info.ok()) instance_data = data;
}

void Effect::AttachInstanceData() {
  const ParameterDescription& description = GetParameterDescription();
  if (instance_data == nullptr) {
    instance_data = new_instance_data(&description);
    if (instance_data == nullptr) return;
  }
  instance_data->description = &description;
  // Loaded or cloned bindings keep their cells; only an empty vector gets one empty cell per
  // described parameter.
  if (instance_data->holders.count == 0) make_holders(instance_data->holders, description.size());
}

void Effect::DetachInstanceData() {
  InstanceData* data = instance_data;
  if (data == nullptr) return;
  // Read before the block can be freed. A block in the image is only emptied and let go.
  const bool on_heap = data->holders.pad[0] == instance_data_on_heap;
  free_holders(data->holders);
  if (on_heap) heap_free(data);
  instance_data = nullptr;
}

void Effect::Stop(uint32_t mode) {
  SetState(state_finished);
  PlayStopSound();
}

void Effect::PlayStartSound() {
  if (listener != nullptr && start_sound != 0) {
    listener->post_sound(start_sound, false);
    // Zeroing the id makes the sound play once per effect. Without a listener the id is kept, so a
    // later call can still post it.
    start_sound = 0;
  }
}

void Effect::PlayStopSound() {
  if (listener != nullptr && stop_sound != 0) {
    listener->post_sound(stop_sound, true);
    stop_sound = 0;
  }
}

Effect* Effect::Instantiate() {
  Effect* copy = Clone();
  if (copy == nullptr) return nullptr;
  if (listener != nullptr) copy->SetListener(listener);
  // Curves read the manager's world clock by its name; axes a kind
  // registered in its copy under the same name come first.
  RegisterAxis(copy->named, &Manager::instance()->world_clock());
  InstanceData* data = copy->instance_data;
  if (data == nullptr) return copy;
  bool reported = false;
  // Pre-order over each bound curve tree, the path on a fixed stack.
  struct level {
    Composite* list;
    uint32_t next;
  };
  level path[bind_depth_limit];
  for (uint32_t i = 0; i < data->holders.count; ++i) {
    ParameterHolder* cell = data->holders.data[i];
    if (cell == nullptr || cell->object == nullptr) continue;
    Component* root = cell->object;
    root->Bind(copy->named);
    uint32_t depth = 0;
    if (Composite* list = root->Children()) path[depth++] = {list, 0};
    while (depth > 0) {
      level& top = path[depth - 1];
      if (top.next >= top.list->children.count) {
        --depth;
        continue;
      }
      // next advances before any descent, so on return the walk goes on with the following
      // sibling. For a root with children A and B, where A holds X, the order is root, A, X, B.
      Component* c = top.list->children[top.next++];
      if (c == nullptr) continue;
      c->Bind(copy->named);
      Composite* list = c->Children();
      if (list == nullptr) continue;
      // c itself is bound by now; only its children are skipped, and the message appears once per
      // call.
      if (depth == bind_depth_limit) {
        if (!reported) {
          reported = true;
          debug_printf("Ise::Effect::Instantiate: curves of effect 0x%08x nest deeper than %u; the deeper ones stay unbound\n",
                       name, bind_depth_limit);
        }
        continue;
      }
      path[depth++] = {list, 0};
    }
  }
  return copy;
}

// ---- Effect3d ----

Effect3d::Effect3d(const Effect3d& source) : Effect(source) {
  std::memset(reserved_88, 0, sizeof reserved_88);
  std::memset(reserved_104, 0, sizeof reserved_104);
  attachment = source.attachment;
  // A copy of its own: the clone frees its matrix when it goes.
  placement = nullptr;
  // SetMatrix allocates only when placement is null, so the pointer must be cleared before this
  // call.
  if (source.placement != nullptr) SetMatrix(*source.placement);
}

Effect3d::~Effect3d() {
  heap_free(placement);
  placement = nullptr;
}

void Effect3d::post_unmash() {
  Effect::post_unmash();
  // A leftover value here would be written through by SetMatrix and later handed to heap_free.
  placement = nullptr;
  attachment = 0;
}

void Effect3d::release_members() {
  heap_free(placement);
  // Nulled so that the destructor does not free the matrix a second time.
  placement = nullptr;
  Effect::release_members();
}

void Effect3d::SetMatrix(const matrix4x4& matrix) {
  if (placement == nullptr) {
    // Allocated on the first call and overwritten by later ones. If the allocation fails, the
    // effect goes on without a matrix.
    placement = static_cast<matrix4x4*>(heap_alloc(sizeof(matrix4x4)));
    if (placement == nullptr) return;
  }
  std::memcpy(placement, &matrix, sizeof(matrix4x4));
}

}  // namespace Ise
