// The effect resource ("FX", version 1): an effect lies in its package as
// records fixed up in place. Before anything is written or made, every
// record, program, binding and value is checked against the bytes the
// package gave the entry; a damaged effect is refused with a message and
// left as it lay. A good one gets its device shaders, its bindings'
// value sources, its typed matrices, its scene- and node-level lists, its
// technique and effect flags and its light-variant record, and joins the
// effect registry.

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>
#include <vector>

#include "core/debug/debug.h"
#include "d3d9/d3d9.h"
#include "d3d9/d3d9_shader_blob.h"
#include "render/ngl/ngl.h"
#include "render/ngl/device/ngl_device.h"
#include "render/ngl/shaders/ngl_fx.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/frame/ngl_scene.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_lookup.h"
#include "resources/apk/apk_registry.h"

namespace {

// Lookup, registration and removal of the handler all pass this number, so the three calls must
// keep agreeing on it.
constexpr uint32_t fx_version = 1;

// Effects this handler set up, so an unload never acts on one it refused.
std::vector<nglFXEffect*>& loaded_effects() {
  // Linear searches run over this list by address, so an effect's place in it carries no meaning
  // beyond load order.
  static std::vector<nglFXEffect*> effects;
  return effects;
}

// The bytes of every loaded effect (begin -> end) and each effect's share:
// a new effect may not reach into them, or its load and its frames would
// write into another's records.
using byte_range = std::pair<const uint8_t*, const uint8_t*>;
// Keyed by the first byte. The ranges in here never overlap one another, because a load tests
// every new one with unclaimed before adding it; the lookup there relies on that.
std::map<const uint8_t*, const uint8_t*>& claimed() {
  static std::map<const uint8_t*, const uint8_t*> ranges;
  return ranges;
}
// An unload takes its ranges from here and not from the effect's records, so exactly what the load
// claimed is given back.
std::map<const nglFXEffect*, std::vector<byte_range>>& claims() {
  static std::map<const nglFXEffect*, std::vector<byte_range>> by_effect;
  return by_effect;
}
// The device shaders each loaded effect made, kept outside the effect: the
// shut-down releases those of effects whose pack was never unloaded without
// reading the effect, whose memory may be given back by then.
std::map<const nglFXEffect*, std::vector<IUnknown*>>& made_shaders() {
  static std::map<const nglFXEffect*, std::vector<IUnknown*>> by_effect;
  return by_effect;
}
// Ranges are half-open, and since the claimed ones are disjoint only the two neighbours of r need
// a look. With 100 to 200 claimed, 90 to 101 fails on the range after it, 150 to 160 fails on the
// one before it, and 200 to 240 passes because it only touches.
bool unclaimed(const byte_range& r) {
  auto& ranges = claimed();
  auto after = ranges.upper_bound(r.first);
  if (after != ranges.end() && after->first < r.second) return false;
  if (after != ranges.begin() && std::prev(after)->second > r.first) return false;
  return true;
}

// Gathers the outcome of one check: the bounds helpers test a pointer before anything behind it is
// read, fault says why the effect was refused, and ranges collects the bytes that the load will
// claim. Each pointer has to pass array or text before its target is dereferenced.
struct checker {
  const ngl_fx_extent* extents;
  int count;
  // Null until a check fails, and then the first reason given.
  const char* fault = nullptr;

  // The extent holding p, or null.
  const ngl_fx_extent* holding(const void* p) const {
    // The end is exclusive, so a pointer just past the last byte is not held by that extent.
    const uint8_t* b = static_cast<const uint8_t*>(p);
    for (int i = 0; i < count; ++i)
      if (b >= extents[i].begin && b < extents[i].end) return &extents[i];
    return nullptr;
  }
  // count elements of size bytes at p, 4-aligned, inside one extent.
  bool array(const void* p, uint32_t elements, uint32_t size) const {
    // An empty array passes whatever its pointer holds, null included. Callers loop over the
    // count, so that pointer is never followed.
    if (elements == 0) return true;
    if (p == nullptr || (reinterpret_cast<uintptr_t>(p) & 3) != 0) return false;
    const ngl_fx_extent* e = holding(p);
    if (e == nullptr) return false;
    // The room runs only to the end of the one extent that holds p, so an array cannot continue
    // into a neighbouring extent.
    const uint64_t room = static_cast<uint64_t>(e->end - static_cast<const uint8_t*>(p));
    // The product is taken in 64 bits: 0x10000000 elements of 16 bytes would wrap to 0 in 32 bits
    // and seem to fit.
    return static_cast<uint64_t>(elements) * size <= room;
  }
  // A null text is accepted, and there is no alignment rule as there is for arrays. An accepted
  // text is recorded at once as a range.
  bool text(const char* t) {
    if (t == nullptr) return true;
    const ngl_fx_extent* e = holding(t);
    if (e == nullptr) return false;
    // The search for the terminator stops at the end of the extent, so an unterminated text is
    // refused without reading further.
    const void* end = std::memchr(t, 0, static_cast<size_t>(e->end - reinterpret_cast<const uint8_t*>(t)));
    if (end == nullptr) return false;
    // The terminator belongs to the range: "glass" takes 6 bytes.
    add(t, static_cast<const char*>(end) - t + 1);
    return true;
  }
  // Returns false so that a check can report and leave in one statement. Later reasons do not
  // replace the first.
  bool fail(const char* what) {
    if (fault == nullptr) fault = what;
    return false;
  }

  // Every record, text, program and value, which must not overlap: the
  // load and the frame write into them.
  std::vector<std::pair<const uint8_t*, const uint8_t*>> ranges;
  // Null and empty ranges are dropped here, so callers can pass zero counts and parameters without
  // a value as they are.
  void add(const void* p, uint64_t bytes) {
    if (p == nullptr || bytes == 0) return;
    const uint8_t* b = static_cast<const uint8_t*>(p);
    ranges.push_back({b, b + bytes});
  }
  // Sorting puts ranges in order of their first byte, after which comparing neighbours is enough:
  // if two overlap anywhere, some neighbouring pair does too. Exact repeats are dropped first, but
  // 0 to 8 beside 0 to 16 still counts as an overlap. The cleaned list is what gets claimed later.
  bool disjoint() {
    std::sort(ranges.begin(), ranges.end());
    // The same table or program may serve several passes.
    ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i)
      if (ranges[i].first < ranges[i - 1].second) return fail("two records of the effect overlap");
    return true;
  }
};

// For these types classify starts reading at byte 16 of the value, so the value needs 16 bytes
// more than the registers it fills.
bool vector_like(uint32_t type) {
  return (type >= 6 && type <= 10) || type == 83 || type == 84 || type == 86 || type == 87 ||
         (type >= 89 && type <= 91) || type == 115;
}

// No type is both scene-level and node-level, which matters because a parameter has a single
// level_link. Types in neither set, such as 15, 18, 22 or 125, go on no list.
bool scene_level(uint32_t type) {
  return type == 20 || type == 21 || (type >= 23 && type <= 30) || (type >= 35 && type <= 42) ||
         (type >= 47 && type <= 50);
}
bool node_level(uint32_t type) {
  return type == 16 || type == 17 || type == 19 || (type >= 31 && type <= 34) || (type >= 43 && type <= 46) ||
         (type >= 51 && type <= 124);
}

// The value source and offset of a value binding of the parameter.
void classify(nglFXBinding& binding, const nglFXParam& param) {
  // The register kind is asked first: a sampler binding reads a texture whatever the type of its
  // parameter. The check runs this same function on a copy, so what was checked and what the load
  // stores cannot differ.
  if (binding.register_kind == ngl_fx_register_sampler) {
    binding.source = ngl_fx_source_textures;
    binding.offset = 0;
  } else if (param.parameter_type == ngl_fx_type_scene_data) {
    binding.source = ngl_fx_source_scene;
    binding.offset = ngl_fx_scene_data_offset;
  } else if (param.parameter_type == ngl_fx_type_bone_array) {
    binding.source = ngl_fx_source_table;
    binding.offset = 0;
  } else {
    binding.source = ngl_fx_source_values;
    binding.offset = vector_like(param.parameter_type) ? 16u : 0u;
  }
}

// Whether what a binding reads lies in its source. The value storage of a
// parameter is its room (its size rounded up to 16).
bool binding_fits(const nglFXEffect* effect, const nglFXBinding& b, bool vertex, checker& c) {
  // The sign is tested before the cast, and both tests come before the index is used. set_up
  // indexes with the same number and does not test it again.
  if (b.parameter < 0 || static_cast<uint32_t>(b.parameter) >= effect->parameter_count)
    return c.fail("a binding names a parameter the effect does not have");
  const nglFXParam& param = effect->parameters[b.parameter];
  if (b.register_kind == ngl_fx_register_sampler) {
    // set_up writes a null texture into this value, so the room is needed even if the binding is
    // never drawn with.
    if (ngl_fx_value_room(param.value_size) < sizeof(nglFXTextureValue))
      return c.fail("a sampler binding's parameter has no room for a texture");
    if (param.parameter_type == ngl_fx_type_texture_reference) {
      // Reading the word is sound here: the room was tested just above, and check_effect has
      // already refused parameters that have a size but no value.
      const int32_t referred = *static_cast<const int32_t*>(param.value);
      // -1 stands for no reference and is accepted; anything below it is refused.
      if (referred < -1 || (referred >= 0 && static_cast<uint32_t>(referred) >= effect->parameter_count))
        return c.fail("a texture reference names a parameter the effect does not have");
      // The target must hold a texture itself. Refusing a reference to another reference, or to
      // itself, lets set_up follow a single step without a loop.
      if (referred >= 0 && (ngl_fx_value_room(effect->parameters[referred].value_size) < sizeof(nglFXTextureValue) ||
                            effect->parameters[referred].parameter_type == ngl_fx_type_texture_reference))
        return c.fail("a texture reference names a parameter without a texture");
    }
    return true;
  }
  if (b.register_count > ngl_fx_table_registers) return c.fail("a binding uploads too many registers");
  const uint64_t bytes = static_cast<uint64_t>(b.register_count) * 16u;
  // The source is worked out on a copy because nothing in the effect may change until the whole
  // check has passed.
  nglFXBinding probe = b;
  classify(probe, param);
  switch (probe.source) {
    case ngl_fx_source_scene:
      if (probe.offset + bytes > sizeof(nglScene)) return c.fail("a scene binding reads past the scene");
      return true;
    case ngl_fx_source_table:
      return true;  // the table is as large as the register file
    default:
      // A vertex program's integer goes up as one register made from it.
      if (vertex && param.parameter_type == ngl_fx_type_int && b.register_count != 0) {
        // One word is enough here, whatever the register count, since the value is not copied
        // register by register.
        if (ngl_fx_value_room(param.value_size) < 4) return c.fail("a binding reads past its parameter's value");
        return true;
      }
      // A value of 20 bytes has a room of 32. One register read from offset 16 ends at 32 and
      // fits; two would end at 48 and are refused.
      if (probe.offset + bytes > ngl_fx_value_room(param.value_size))
        return c.fail("a binding reads past its parameter's value");
      return true;
  }
}

// Checks one program and its binding table, and adds both to the ranges. The place in the pass
// decides which kind of program is allowed. A slot without code is accepted, but its bindings are
// still checked, because set_up goes through them too.
bool check_slot(const nglFXEffect* effect, const nglFXShaderSlot& slot, int index, checker& c) {
  const bool vertex = index == ngl_fx_slot_vertex || index == ngl_fx_slot_vertex2;
  if (slot.code != nullptr) {
    if (!c.array(slot.code, 1, 4)) return c.fail("a shader program lies outside the effect");
    const ngl_fx_extent* e = c.holding(slot.code);
    // A program carries no length of its own in the slot, so the parser is given all words up to
    // the end of the extent as its limit and reports how many the program really takes.
    const size_t words = static_cast<size_t>(e->end - reinterpret_cast<const uint8_t*>(slot.code)) / 4;
    const d3d9_blob::parsed program = d3d9_blob::parse(slot.code, words);
    if (!program.ok) return c.fail("a shader program is malformed");
    c.add(slot.code, static_cast<uint64_t>(program.words) * 4);
    if (program.version != (vertex ? d3d9_blob::vertex_version : d3d9_blob::pixel_version))
      return c.fail("a shader program is of the wrong kind for its slot");
  }
  // The table's bounds come first; the loop below reads every entry of it.
  if (!c.array(slot.bindings, slot.binding_count, sizeof(nglFXBinding)))
    return c.fail("a binding table lies outside the effect");
  c.add(slot.bindings, static_cast<uint64_t>(slot.binding_count) * sizeof(nglFXBinding));
  for (uint32_t i = 0; i < slot.binding_count; ++i)
    if (!binding_fits(effect, slot.bindings[i], vertex, c)) return false;
  return true;
}

// The order matters: the record is tested before its fields are read, the parameters and their
// values before the bindings that look into them, and the overlap test comes last because it needs
// every range. Nothing is written, so a refusal at any step leaves the effect unchanged.
bool check_effect(const nglFXEffect* effect, checker& c) {
  if (!c.array(effect, 1, sizeof(nglFXEffect))) return c.fail("the effect record is cut short");
  if (!c.text(effect->name.text)) return c.fail("the effect's name lies outside the effect");
  if (!c.array(effect->parameters, effect->parameter_count, sizeof(nglFXParam)))
    return c.fail("the parameters lie outside the effect");
  c.add(effect, sizeof(nglFXEffect));
  c.add(effect->parameters, static_cast<uint64_t>(effect->parameter_count) * sizeof(nglFXParam));

  // Values: each parameter's room inside the storage the values start.
  const ngl_fx_extent* storage = effect->values != nullptr ? c.holding(effect->values) : nullptr;
  for (uint32_t i = 0; i < effect->parameter_count; ++i) {
    const nglFXParam& p = effect->parameters[i];
    if (!c.text(p.name_text)) return c.fail("a parameter's name lies outside the effect");
    const uint32_t room = ngl_fx_value_room(p.value_size);
    // Tested before the room is used: a size such as 0xFFFFFFF8, rounded up to 16, no longer fits
    // in 32 bits.
    if (p.value_size > 0x10000000u) return c.fail("a parameter's value is too large");
    // Only a parameter of size 0 may lack a value. Code that has seen a non-zero room can
    // therefore follow the pointer.
    if (p.value == nullptr) {
      if (room != 0) return c.fail("a parameter has a size but no value");
      continue;
    }
    // The value has to start between the start of the storage and the end of its extent. That is
    // tested before the subtraction, which would otherwise go negative and turn into a huge
    // unsigned room.
    const uint8_t* v = static_cast<const uint8_t*>(p.value);
    if (storage == nullptr || (reinterpret_cast<uintptr_t>(v) & 3) != 0 ||
        v < static_cast<const uint8_t*>(effect->values) || v > storage->end ||
        static_cast<uint64_t>(room) > static_cast<uint64_t>(storage->end - v))
      return c.fail("a parameter's value lies outside the effect's value storage");
    // matrix_type is fed the first word of the value during set-up, so that word has to exist.
    if (p.parameter_type == ngl_fx_type_matrix && room < 4) return c.fail("a matrix parameter has no kind");
    // The padded room is recorded rather than the bare size, so two values may not share padding
    // either.
    c.add(v, room);
  }

  if (!c.array(effect->techniques, effect->technique_count, sizeof(nglFXTechnique)))
    return c.fail("the techniques lie outside the effect");
  c.add(effect->techniques, static_cast<uint64_t>(effect->technique_count) * sizeof(nglFXTechnique));
  for (uint32_t t = 0; t < effect->technique_count; ++t) {
    const nglFXTechnique& technique = effect->techniques[t];
    // Two techniques may name the same pass array. Its range is then added twice and merged as an
    // exact repeat.
    if (!c.array(technique.passes, technique.pass_count, sizeof(nglFXPass)))
      return c.fail("a technique's passes lie outside the effect");
    c.add(technique.passes, static_cast<uint64_t>(technique.pass_count) * sizeof(nglFXPass));
    for (uint32_t p = 0; p < technique.pass_count; ++p)
      for (int s = 0; s < 4; ++s)
        if (!check_slot(effect, technique.passes[p].program.slots[s], s, c)) return false;
  }
  // Comes after all the loops, when every range has been added.
  return c.disjoint();
}

// A slot without code, a missing device or a failed creation leaves device_shader null, and the
// effect still loads. Whatever pointer the package held there is overwritten in each case.
void create_shader(const nglFXEffect* effect, nglFXShaderSlot& slot, int index) {
  slot.device_shader = nullptr;
  if (slot.code == nullptr || nglDevice == nullptr) return;
  const DWORD* code = reinterpret_cast<const DWORD*>(slot.code);
  IUnknown* made = nullptr;
  if (index == ngl_fx_slot_vertex || index == ngl_fx_slot_vertex2) {
    IDirect3DVertexShader9* shader = nullptr;
    // The assignment goes through made, so the slot holds an IUnknown pointer, the type that
    // release_shaders casts it back to.
    if (nglDevice->CreateVertexShader(code, &shader) == D3D_OK) slot.device_shader = made = shader;
  } else {
    IDirect3DPixelShader9* shader = nullptr;
    if (nglDevice->CreatePixelShader(code, &shader) == D3D_OK) slot.device_shader = made = shader;
  }
  // The slot and this list share the single reference that the creation returned; whichever path
  // releases it has to make the other forget it.
  if (made != nullptr) made_shaders()[effect].push_back(made);
}

// Base kinds 1, 2, 3, 9, 14, 57 give types 31, 35, 39, 43, 47, 51; each 64
// added to the kind adds one to the type.
uint32_t matrix_type(uint32_t kind) {
  // Kind 129 is 1 + 2 * 64 and gives 31 + 0 + 2 = 33; kind 249 is 57 + 3 * 64 and gives 31 + 20 +
  // 3 = 54. No kind can match two bases, as they differ by less than 64.
  constexpr uint32_t bases[] = {1, 2, 3, 9, 14, 57};
  for (uint32_t i = 0; i < 6; ++i)
    for (uint32_t step = 0; step < 4; ++step)
      if (kind == bases[i] + 64 * step) return 31 + 4 * i + step;
  // Any other kind keeps the plain matrix type, which is on neither the scene list nor the node
  // list.
  return ngl_fx_type_matrix;
}

// Writes into the records without testing them again, so it may run only on an effect that
// check_effect accepted. The lists depend on the matrix types, which is why the matrices are typed
// first.
void set_up(nglFXEffect* effect) {
  // Run-time words start clear whatever the package held.
  effect->last_material = nullptr;
  effect->last_scene = nullptr;
  effect->run_word = 0;
  effect->last_frame = -1;
  effect->scene_params = nullptr;
  effect->node_params = nullptr;
  effect->anim_params = nullptr;
  effect->variants = nullptr;

  for (uint32_t t = 0; t < effect->technique_count; ++t) {
    nglFXTechnique& technique = effect->techniques[t];
    for (uint32_t p = 0; p < technique.pass_count; ++p) {
      nglFXPass& pass = technique.passes[p];
      pass.in_use = &pass.program;
      // Any non-zero setting becomes exactly 1.
      pass.program.alpha_test_mark = pass.alpha_test_enable != 0 ? 1u : 0u;
      for (int s = 0; s < 4; ++s) {
        nglFXShaderSlot& slot = pass.program.slots[s];
        create_shader(effect, slot, s);
        for (uint32_t b = 0; b < slot.binding_count; ++b) {
          nglFXBinding& binding = slot.bindings[b];
          nglFXParam& param = effect->parameters[binding.parameter];
          // This loop runs before the matrices are retyped, so the types seen here are the ones
          // binding_fits judged.
          classify(binding, param);
          // A package holds no texture: they are set at run time (the
          // default until then), so no word of the package is ever taken
          // for one.
          if (binding.register_kind != ngl_fx_register_sampler) continue;
          // For a texture reference the texture lies in the parameter it names, so that one is
          // cleared and the reference keeps its index. A reference of -1 clears nothing.
          nglFXParam* shown = &param;
          if (param.parameter_type == ngl_fx_type_texture_reference) {
            const int32_t referred = *static_cast<const int32_t*>(param.value);
            shown = referred >= 0 ? &effect->parameters[referred] : nullptr;
          }
          if (shown != nullptr) static_cast<nglFXTextureValue*>(shown->value)->texture = nullptr;
        }
      }
    }
  }

  for (uint32_t i = 0; i < effect->parameter_count; ++i) {
    nglFXParam& p = effect->parameters[i];
    p.anim_link = nullptr;
    p.level_link = nullptr;
    // Has to happen before the lists are built: a matrix of kind 1 becomes type 31 and is
    // node-level, kind 2 becomes 35 and is scene-level, and left untyped neither would be listed.
    if (p.parameter_type == ngl_fx_type_matrix) p.parameter_type = matrix_type(*static_cast<uint32_t*>(p.value));
  }
  // From the last parameter to the first, so each list is in parameter order.
  for (uint32_t i = effect->parameter_count; i-- > 0;) {
    nglFXParam& p = effect->parameters[i];
    if (scene_level(p.parameter_type)) {
      // Each parameter is put at the head of its list, linked through the parameter itself, so the
      // lists need no memory of their own and last as long as the effect's.
      p.level_link = effect->scene_params;
      effect->scene_params = &p;
    } else if (node_level(p.parameter_type)) {
      p.level_link = effect->node_params;
      effect->node_params = &p;
    }
  }

  // The hashes are worked out once, at the first load, and reused for later effects.
  static const uint32_t uses_transparency = compute_string_hash("SW_UsesTransparency");
  static const uint32_t param_subset = compute_string_hash("ParamSubset");
  static const uint32_t decompress_scale = compute_string_hash("DECOMP_POS_SCALE");
  static const uint32_t bone_array = compute_string_hash("BoneArrayWorld");

  uint32_t base_flags = 0;
  bool refract = false;
  bool subset = false, compressed = false, skinned = false;
  for (uint32_t i = 0; i < effect->parameter_count; ++i) {
    const nglFXParam& p = effect->parameters[i];
    // The value is read only if it exists and holds a word. A non-zero word marks every technique
    // of the effect as translucent.
    if (p.name_hash == uses_transparency && p.value != nullptr && p.value_size >= 4 &&
        *static_cast<const uint32_t*>(p.value) != 0)
      base_flags = ngl_fx_technique_translucent;
    if (p.parameter_type == ngl_fx_type_refract) refract = true;
    if (p.name_hash == param_subset) subset = true;
    // This test and the next look at the semantic, while the two before them go by the parameter's
    // name.
    if (p.semantic_hash == decompress_scale) compressed = true;
    if (p.semantic_hash == bone_array) skinned = true;
  }
  for (uint32_t t = 0; t < effect->technique_count; ++t) {
    nglFXTechnique& technique = effect->techniques[t];
    // Assigned, not added to, so flag bits stored in the package do not survive.
    technique.technique_flags = base_flags;
    // One blending pass is enough to mark the whole technique.
    for (uint32_t p = 0; p < technique.pass_count; ++p)
      if (technique.passes[p].alpha_blend_enable != 0) technique.technique_flags |= ngl_fx_technique_translucent;
    if (refract) technique.technique_flags |= ngl_fx_technique_refract;
  }

  // Only the four bits worked out below are cleared; the package's other bits are kept.
  uint32_t flags = effect->effect_flags & ~(ngl_fx_halves | ngl_fx_param_subset | ngl_fx_compressed | ngl_fx_skinned);
  const uint32_t n = effect->technique_count;
  // With 4 techniques the first is compared with the third, with 3 the first with the second. A
  // single technique is compared with itself, so the flag is set for it.
  if (n != 0 && effect->techniques[0].name_hash == effect->techniques[n / 2].name_hash) flags |= ngl_fx_halves;
  if (subset) {
    flags |= ngl_fx_param_subset;
    if (compressed) flags |= ngl_fx_compressed;
    if (skinned) flags |= ngl_fx_skinned;
  }
  effect->effect_flags = flags;
}

// Walks the effect's own records, so their memory must still be there. Writing null back keeps a
// pass array shared by two techniques from releasing the same pointer twice.
void release_shaders(nglFXEffect* effect) {
  for (uint32_t t = 0; t < effect->technique_count; ++t) {
    nglFXTechnique& technique = effect->techniques[t];
    for (uint32_t p = 0; p < technique.pass_count; ++p)
      for (nglFXShaderSlot& slot : technique.passes[p].program.slots) {
        if (slot.code != nullptr && slot.device_shader != nullptr)
          static_cast<IUnknown*>(slot.device_shader)->Release();
        slot.device_shader = nullptr;
      }
  }
}

nglSkipList& registry() { return ngl_resource_dictionaries[ngl_registry_effects]; }

// The entry's data in every section it has data in.
int entry_extents(apk_directory* dir, apk_entry* entry, uint8_t** sections, ngl_fx_extent* out, int room) {
  // Fills out with at most room extents and returns how many were written. Sections without data
  // for the entry, or whose data pointer lies outside them, are left out.
  int n = 0;
  for (uint32_t s = 0; s < dir->section_count && n < room; ++s) {
    if (sections[s] == nullptr) continue;
    // Never past the section the data lies in.
    const uint8_t* begin = dir->sections[s].data;
    const uint8_t* end = begin + dir->sections[s].size;
    if (sections[s] < begin || sections[s] >= end) continue;
    const uint32_t size = apk_entry_size(entry, dir, s);
    const uint32_t rest = static_cast<uint32_t>(end - sections[s]);
    // With 64 bytes left in the section and an entry size of 100, the extent is cut to 64, so the
    // later checks cannot read beyond the section.
    if (size != 0) out[n++] = {sections[s], sections[s] + (size < rest ? size : rest)};
  }
  return n;
}

// The effect record is taken to begin the entry's data in the IMG section. Without such a section
// the result is null, which both callers cope with.
nglFXEffect* image_of(apk_directory* dir, uint8_t** sections) {
  const int32_t img = apk_find_section_index(dir, apk_tag("IMG"));
  return img < 0 ? nullptr : reinterpret_cast<nglFXEffect*>(sections[img]);
}

void load_entry(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  nglFXEffect* effect = image_of(dir, sections);
  if (effect == nullptr) {
    debug_printf("NGL: effect 0x%08X has no image; not loaded.\n", entry->hash);
    return;
  }
  ngl_fx_extent extents[apk_max_slots + 1];
  const int n = entry_extents(dir, entry, sections, extents, static_cast<int>(apk_max_slots + 1));
  // The result can be ignored: a refusal has already printed its message, and the later unload of
  // a refused effect finds nothing to do.
  ngl_fx_load_effect(effect, extents, n);
}

void unload_entry(apk_directory* dir, apk_entry*, uint8_t** sections, void*) {
  // A null image is harmless, since null is never in the list of loaded effects.
  ngl_fx_unload_effect(image_of(dir, sections));
}

}  // namespace

// Sees what the registry holds; an effect loaded while a resource hook was installed was not
// entered there by the load.
nglFXEffect* ngl_fx_find_effect(uint32_t name_hash) {
  return static_cast<nglFXEffect*>(registry().find_key<ngl_fx_effect_key>(name_hash));
}

// Loading an effect that is already loaded succeeds and changes nothing. Loads are not counted, so
// a single unload ends it.
bool ngl_fx_load_effect(nglFXEffect* effect, const ngl_fx_extent* extents, int extent_count) {
  for (nglFXEffect* loaded : loaded_effects())
    if (loaded == effect) return true;
  checker c{extents, extent_count};
  bool good = effect != nullptr && check_effect(effect, c);
  // Runs only after the effect passed on its own, when its ranges are sorted and free of repeats.
  if (good)
    for (const byte_range& r : c.ranges)
      if (!unclaimed(r)) good = c.fail("the effect reaches into an effect already loaded");
  if (!good) {
    // The hash is read for the message only if the record itself lies inside an extent; otherwise
    // 0 is printed.
    const bool header = effect != nullptr && c.array(effect, 1, sizeof(nglFXEffect));
    debug_printf("NGL: effect 0x%08X is damaged (%s); not loaded.\n", header ? effect->name.hash.value : 0u,
                 c.fault ? c.fault : "no effect");
    return false;
  }
  // Has to come before the move below, which empties the checker's list.
  for (const byte_range& r : c.ranges) claimed()[r.first] = r.second;
  claims()[effect] = std::move(c.ranges);
  set_up(effect);
  // Must follow set_up, which sets the variants pointer to null.
  ngl_fx_make_light_variants(effect);
  // While the game's lookup is installed it finds resources itself.
  if (nglGetResourceHook() == nullptr) registry().insert<ngl_fx_effect_key>(effect);
  loaded_effects().push_back(effect);
  return true;
}

// Compares addresses and never reads the effect, so it can be asked about memory that has been
// given back.
bool ngl_fx_effect_loaded(const nglFXEffect* effect) {
  for (const nglFXEffect* loaded : loaded_effects())
    if (loaded == effect) return true;
  return false;
}

// Does nothing for null, for an effect that was refused and for one already unloaded. For a loaded
// one the memory must still be there, as the steps below read its records.
void ngl_fx_unload_effect(nglFXEffect* effect) {
  auto& loaded = loaded_effects();
  for (size_t i = 0; i < loaded.size(); ++i) {
    if (loaded[i] != effect) continue;
    loaded.erase(loaded.begin() + static_cast<std::ptrdiff_t>(i));
    auto claim = claims().find(effect);
    if (claim != claims().end()) {
      // Erasing by first byte is exact, because no two claimed ranges can start at the same place.
      for (const byte_range& r : claim->second) claimed().erase(r.first);
      claims().erase(claim);
    }
    registry().remove<ngl_fx_effect_key>(effect);
    ngl_fx_free_light_variants(effect);
    release_shaders(effect);
    // Drops the list without releasing from it; otherwise the shut-down would release the same
    // shaders again.
    made_shaders().erase(effect);
    return;
  }
}

// Uses the effect pointers only as keys. As the list of loaded effects is emptied too, a later
// unload of one of them does nothing and cannot release its shaders twice.
void ngl_fx_release_unreleased_effects() {
  for (auto& [effect, shaders] : made_shaders())
    for (IUnknown* shader : shaders) shader->Release();
  made_shaders().clear();
  loaded_effects().clear();
  claims().clear();
  claimed().clear();
}

// Can be called repeatedly: if this handler is already in place the call returns early.
void ngl_fx_register_resource_type() {
  const apk_block_handler* h = apk_find_block_handler(apk_tag("FX"), fx_version);
  if (h != nullptr && h->load == load_entry) return;
  apk_register_block_handler(apk_tag("FX"), fx_version, load_entry, unload_entry, nullptr);
}

void ngl_fx_unregister_resource_type() {
  const apk_block_handler* h = apk_find_block_handler(apk_tag("FX"), fx_version);
  // A handler that someone else registered for the same tag and version is left in place.
  if (h != nullptr && h->load == load_entry) apk_unregister_block_handler(apk_tag("FX"), fx_version);
}
