// The material parameter resources through their handlers' steps: the first
// input byte picks the type (TILEMAP 29, LIGHTBEHAVIOR 31, GRAPHICSOPTIONS
// 32, PHATPALETTE 35, COWBELL 36, QNROADPARAM 40 and QNROADLODPARAM 51,
// QNDECALPARAM 44, the adjustment layers library 45, PRELIGHT 49,
// QNRETROFITPARAM 52), the rest is the resource's bytes, loaded in place as
// a pack entry (outside any pack: every reference stays null). A loaded
// animation file is evaluated and a light behaviour run on a light before
// the release; every vector a loaded object hands out lies inside the input.
#include <cstdint>
#include <cstring>

#include "fuzz_support.h"
#include "render/materials/cowbell_phat.h"
#include "render/materials/flicker.h"
#include "render/materials/material_animation_context.h"
#include "render/materials/material_params.h"
#include "render/materials/nodes/cowbell_colour_nodes.h"
#include "render/materials/nodes/cowbell_node.h"
#include "render/shaders/kinds/retrofit_draw.h"
#include "resources/classes/register_mash_classes.h"

namespace {

const uint8_t* begin_ = nullptr;
const uint8_t* end_ = nullptr;

template <class T>
void check(const mash_vector<T>& v) {
  auto* b = reinterpret_cast<const uint8_t*>(v.data);
  if (v.count != 0 && (b < begin_ || b + uint64_t{v.count} * sizeof(T) > end_)) __builtin_trap();
}

template <class T, class F = void (*)(T&)>
void run(fuzz_buffer& buf, F&& use = [](T&) {}) {
  fuzz_load_mashed<T>(buf, use);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_quiet();
  bind_material_animation_mash_classes();
  register_mash_classes();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input in{data, size};
  const uint8_t kind = in.byte();
  fuzz_buffer buf(in.data, in.size);
  begin_ = buf.data();
  end_ = begin_ + buf.size();
  switch (kind % 10) {
    case 0:
      run<Tilemap>(buf);
      break;
    case 1:
      run<LightBehavior>(buf, [](LightBehavior& b) {
        light_instance li;
        std::memset(static_cast<void*>(&li), 0, sizeof li);
        li.world.set_identity();
        li.projection.set_identity();
        for (float& c : li.colour) c = 1.0f;
        li.intensity = 1.0f;
        li.range[0] = 2.0f;
        li.range[1] = 3.0f;
        li.time = 1.5f;
        light_behavior_apply(b, li);
      });
      break;
    case 2:
      run<GraphicsOptions>(buf);
      break;
    case 3:
      run<PhatPalette>(buf);
      break;
    case 4:
      run<CowbellFile>(buf, [](CowbellFile& f) {
        CowbellState state{};
        state.diffuse_colour_matrix.set_identity();
        state.texture_transform.set_identity();
        state.variation = 3;
        cowbell_file_apply(&f, state);
      });
      break;
    case 5:
      // QNROADPARAM and QNROADLODPARAM: one shape.
      run<first_word_root<128>>(buf);
      break;
    case 6:
      run<QNDecalParam>(buf);
      break;
    case 7:
      run<AdjustmentLayersLibrary>(buf, [](AdjustmentLayersLibrary& l) { check(l.entries); });
      break;
    case 8:
      run<PreLight>(buf, [](PreLight& p) { check(p.records); });
      break;
    default:
      run<QNRetrofitParam>(buf);
      break;
  }
  return 0;
}
