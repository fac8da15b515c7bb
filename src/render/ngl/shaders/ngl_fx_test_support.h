// For the effect tests: effects built in place in one aligned block, as a
// package would hold them, and set up by the effect load over that block.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "render/ngl/shaders/ngl_fx.h"

// A bump allocator: blocks are handed out in order and not freed singly. Effects built in it hold
// pointers into bytes, so the object must stay in place and outlive them. All that a test builds
// has to fit in the array.
struct fx_memory {
  alignas(16) uint8_t bytes[32768];
  size_t used = 0;

  // Zero bytes are the default for all that is taken: take() runs no constructors, and fields that
  // fx_build leaves alone stay null or 0.
  fx_memory() { std::memset(bytes, 0, sizeof bytes); }
  template <class T>
  T* take(size_t n = 1) {
    // Rounds up to the next multiple of 16: 5 becomes 16, 18 becomes 32, and 32 stays.
    used = (used + 15) & ~size_t{15};
    T* p = reinterpret_cast<T*>(bytes + used);
    used += sizeof(T) * n;
    return p;
  }
  const char* text(const std::string& s) {
    char* p = take<char>(s.size() + 1);
    std::memcpy(p, s.c_str(), s.size() + 1);
    return p;
  }
  // Spans the whole block, not just the used part, so later takes are covered too.
  ngl_fx_extent extent() const { return {bytes, bytes + sizeof bytes}; }
};

// An effect of `techniques` techniques of `passes` passes each, and
// parameters of the given types, names and value sizes; values 16-aligned
// in one storage block.
struct fx_param_desc {
  uint32_t type;
  // Null leaves the parameter's name text null and its hash 0.
  const char* name = nullptr;
  uint32_t value_size = 16;
  const char* semantic = nullptr;
};

// Lays the effect out as techniques, passes, parameters and values, all inside m. Pass and binding
// details are left for the caller to fill in before fx_load.
inline nglFXEffect* fx_build(fx_memory& m, const char* name, const std::vector<const char*>& technique_names,
                             uint32_t passes, const std::vector<fx_param_desc>& params) {
  nglFXEffect* e = m.take<nglFXEffect>();
  e->name.text = name ? const_cast<char*>(m.text(name)) : nullptr;
  // An effect without a name still gets a fixed non-zero hash.
  e->name.hash.value = name ? compute_string_hash(name) : 0x1234u;
  e->technique_count = static_cast<uint32_t>(technique_names.size());
  e->techniques = m.take<nglFXTechnique>(technique_names.size());
  for (size_t t = 0; t < technique_names.size(); ++t) {
    nglFXTechnique& technique = e->techniques[t];
    technique.name_hash = compute_string_hash(technique_names[t]);
    technique.pass_count = passes;
    technique.passes = m.take<nglFXPass>(passes);
  }
  e->parameter_count = static_cast<uint32_t>(params.size());
  e->parameters = m.take<nglFXParam>(params.size());
  uint32_t storage = 0;
  // Sums the same rounded room by which the pointer advances below, so the values sit back to back
  // in parameter order.
  for (const fx_param_desc& p : params) storage += ngl_fx_value_room(p.value_size);
  uint8_t* values = m.take<uint8_t>(storage + 16);
  e->values = values;
  for (size_t i = 0; i < params.size(); ++i) {
    nglFXParam& p = e->parameters[i];
    p.parameter_type = params[i].type;
    if (params[i].name) {
      p.name_text = m.text(params[i].name);
      p.name_hash = compute_string_hash(params[i].name);
    }
    if (params[i].semantic) p.semantic_hash = compute_string_hash(params[i].semantic);
    p.value_size = params[i].value_size;
    p.value = values;
    values += ngl_fx_value_room(params[i].value_size);
  }
  return e;
}

// Copies the list into the block, so the slot does not point at the caller's temporary vector.
inline nglFXBinding* fx_bindings(fx_memory& m, nglFXShaderSlot& slot, const std::vector<nglFXBinding>& list) {
  slot.binding_count = static_cast<uint32_t>(list.size());
  slot.bindings = m.take<nglFXBinding>(list.size());
  for (size_t i = 0; i < list.size(); ++i) slot.bindings[i] = list[i];
  return slot.bindings;
}

// Passes the block as the single extent, so what the effect points to should have been taken from
// m.
inline bool fx_load(fx_memory& m, nglFXEffect* e) {
  const ngl_fx_extent extent = m.extent();
  return ngl_fx_load_effect(e, &extent, 1);
}
