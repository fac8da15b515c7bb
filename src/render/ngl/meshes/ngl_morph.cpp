/*
 * Turns morph sets lying in package records into usable renderer data without copying them. The
 * load fetches the record, claims its bytes, checks the whole set, then rewrites the usage codes
 * and enters the set in the morph registry; the unload gives the claim back and takes the set out.
 * The check has to come before the rewriting, which follows the set's pointers and indexes a
 * six-entry table with no tests of its own. Lookups by section go through target 0's groups.
 */
#include "render/ngl/meshes/ngl_morph.h"

#include <cstdio>
#include <cstring>

#include "core/debug/debug.h"
#include "render/ngl/shaders/ngl_geometryshader.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_registry.h"

namespace {

constexpr uint32_t morph_version = 1;
// Stored usage codes 0-5: position, normal, binormal, tangent, colour,
// texture coordinate.
constexpr uint8_t usage_of_code[6] = {0, 3, 7, 6, 10, 5};

nglSkipList* morph_registry() { return &ngl_resource_dictionaries[ngl_registry_morphs]; }

// The bytes a set may use: its own record's.
struct extent {
  uintptr_t begin;
  uintptr_t end;
  // Compares with the room left instead of computing p + bytes, so a huge length can't wrap; p <=
  // end must hold first or end - p would itself wrap. In a record of 80 bytes, 24 bytes at offset
  // 56 fit and 25 don't.
  bool holds(const void* at, uint64_t bytes) const {
    auto p = reinterpret_cast<uintptr_t>(at);
    return p >= begin && p <= end && bytes <= end - p;
  }
  // A list of word records: inside, and on a word boundary.
  bool holds_words(const void* at, uint64_t bytes) const {
    return holds(at, bytes) && reinterpret_cast<uintptr_t>(at) % 4 == 0;
  }
};

// Bytes of a sparse stream from its start to the end of its last run, or
// -1 when a run passes the vertex count, makes no progress or leaves the
// stream.
int64_t sparse_stream_bytes(const uint8_t* stream, uint32_t size, uint32_t vertex_count, uint32_t delta_size) {
  // The stream is pairs of 16-bit run and gap, each followed by run deltas. With 4 vertices and
  // 12-byte deltas, run 1 gap 2 moves to byte 16 and vertex 3, then run 1 gap 0 ends at byte 32
  // and vertex 4.
  uint64_t at = 0;
  uint64_t vertex = 0;
  while (vertex < vertex_count) {
    if (at + 4 > size) return -1;
    uint16_t run, gap;
    std::memcpy(&run, stream + at, 2);
    std::memcpy(&gap, stream + at + 2, 2);
    at += 4;
    if (run == 0 && gap == 0) return -1;
    // Only the run is held to the vertex count: a gap that passes it carries no deltas and just
    // ends the loop.
    if (vertex + run > vertex_count) return -1;
    at += static_cast<uint64_t>(run) * delta_size;
    if (at > size) return -1;
    vertex += static_cast<uint64_t>(run) + gap;
  }
  return static_cast<int64_t>(at);
}

const char* element_problem(const nglMorphElement& e, const nglMorphElement& layout, uint32_t vertex_count,
                            bool sparse, const extent& data) {
  if (e.usage >= 6) return "usage code out of range";
  // The mapped byte must still be 0, so this check is for data as stored; an element the load has
  // already rewritten is refused.
  if (e.mapped != 0 || e.zero != 0) return "reserved bytes set";
  if (e.usage != layout.usage || e.usage_index != layout.usage_index) return "element differs from target 0's";
  if (e.stream == nullptr) return e.stream_size == 0 ? nullptr : "stream size without a stream";
  uint32_t delta_size = nglDeclTypeSize(e.delta_type);
  if (delta_size == 0) return "unknown delta type";
  if (!data.holds(e.stream, e.stream_size)) return "stream outside the record";
  if (!sparse) {
    // Dense streams must match exactly: 4 vertices of 12-byte deltas take 48 bytes, so 36 is
    // refused. The product is 64-bit so that it can't wrap into a match.
    if (static_cast<uint64_t>(vertex_count) * delta_size != e.stream_size) return "dense stream length";
    return nullptr;
  }
  int64_t used = sparse_stream_bytes(e.stream, e.stream_size, vertex_count, delta_size);
  // Only the sign matters here; a sparse stream may have unused bytes after its last run.
  if (used < 0) return "sparse run outside the vertex count or the stream";
  return nullptr;
}

}  // namespace

// Answers null for a set the load emptied, since its target count is 0, and for a section past the
// table or without elements.
const nglMorphGroup* ngl_morph_section_entry(const nglMorphSet* set, uint32_t section_index) {
  if (set == nullptr || set->target_count == 0 || set->targets == nullptr) return nullptr;
  const nglMorphTarget& table = set->targets[0];
  if (section_index >= table.group_count || table.groups == nullptr) return nullptr;
  const nglMorphGroup& entry = table.groups[section_index];
  if (entry.element_count == 0 || entry.elements == nullptr) return nullptr;
  return &entry;
}

const char* ngl_morph_set_problem(const nglMorphSet* set, uint32_t size) {
  if (set == nullptr || size < sizeof(nglMorphSet)) return "record too short";
  if (reinterpret_cast<uintptr_t>(set) % 4 != 0) return "record not word-aligned";
  extent data{reinterpret_cast<uintptr_t>(set), reinterpret_cast<uintptr_t>(set) + size};
  if (set->target_count == 0) return "no targets";
  // The product is widened before multiplying: 0x15555556 targets of 12 bytes would wrap to 8 in
  // 32 bits and seem to fit.
  if (!data.holds_words(set->targets, static_cast<uint64_t>(set->target_count) * sizeof(nglMorphTarget)))
    return "target list outside the record";
  const nglMorphTarget& table = set->targets[0];
  for (uint32_t t = 0; t < set->target_count; ++t) {
    const nglMorphTarget& target = set->targets[t];
    if (target.group_count != table.group_count) return "target's section count differs from target 0's";
    if (!data.holds_words(target.groups, static_cast<uint64_t>(target.group_count) * sizeof(nglMorphGroup)))
      return "group list outside the record";
  }
  // The first pass has placed each group list inside the record with equal counts, so one index
  // serves both target and table here. Target 0 comes first, which proves its element lists before
  // later targets are compared with them.
  for (uint32_t t = 0; t < set->target_count; ++t) {
    const nglMorphTarget& target = set->targets[t];
    bool sparse = (target.flags & ngl_morph_sparse) != 0;
    for (uint32_t s = 0; s < target.group_count; ++s) {
      const nglMorphGroup& group = target.groups[s];
      const nglMorphGroup& layout = table.groups[s];
      if (group.element_count != layout.element_count) return "group's element count differs from target 0's";
      // Only bits 8-31 are compared; the flag in bit 0 may differ between targets.
      if (ngl_morph_group_vertex_count(group.word) != ngl_morph_group_vertex_count(layout.word))
        return "group's vertex count differs from target 0's";
      // The elements pointer of an empty group is not checked, so the element count must be read
      // before that pointer is used.
      if (group.element_count == 0) continue;
      if (!data.holds_words(group.elements, static_cast<uint64_t>(group.element_count) * sizeof(nglMorphElement)))
        return "element list outside the record";
      for (uint32_t e = 0; e < group.element_count; ++e)
        if (const char* why = element_problem(group.elements[e], layout.elements[e],
                                              ngl_morph_group_vertex_count(group.word), sparse, data))
          return why;
    }
  }
  return nullptr;
}

void ngl_morph_load(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  uint32_t size = 0;
  uint8_t* data = ngl_entry_record(dir, entry, sections, sizeof(nglMorphSet), &size);
  if (data == nullptr) {
    debug_printf("NGL: morph set %s: its record is missing or truncated; not loaded.\n", ngl_entry_name(entry));
    return;
  }
  // The load writes into the whole record (usages, or the emptied head).
  if (!ngl_claim_record(data, size)) {
    debug_printf("NGL: morph set %s: its record overlaps another; not loaded.\n", ngl_entry_name(entry));
    return;
  }
  auto* set = reinterpret_cast<nglMorphSet*>(data);
  // The claim is kept even when the check fails, because the set is emptied in place; the unload
  // releases it.
  if (const char* why = ngl_morph_set_problem(set, size)) {
    debug_printf("NGL: morph set %s is damaged (%s); not loaded.\n", ngl_entry_name(entry), why);
    // Whoever finds it anyway (a pack lookup) sees a set without targets.
    set->target_count = 0;
    set->targets = nullptr;
    return;
  }
  // Groups may share element records; a code already replaced is a usage
  // and is left alone, so each element is mapped once.
  for (uint32_t t = 0; t < set->target_count; ++t) {
    nglMorphTarget& target = set->targets[t];
    for (uint32_t s = 0; s < target.group_count; ++s) {
      nglMorphGroup& group = target.groups[s];
      for (uint32_t e = 0; e < group.element_count; ++e) {
        nglMorphElement& element = group.elements[e];
        // Without this test a shared element with code 1 would become 3 on the first visit and,
        // read as code 3, become 6 on the second.
        if (element.mapped == 0) {
          element.usage = usage_of_code[element.usage];
          element.mapped = 1;
        }
      }
    }
  }
  if (ngl_resource_registries_in_use()) morph_registry()->insert<ngl_resource_name_key>(set);
}

void ngl_morph_unload(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  uint8_t* data = ngl_entry_record(dir, entry, sections, sizeof(nglMorphSet));
  // A load refused for overlap holds no claim, so the release fails here and the registry is not
  // touched.
  if (data == nullptr || !ngl_release_record(data)) return;
  // Removes only this very set: a refused one never got in.
  if (ngl_resource_registries_in_use()) morph_registry()->remove<ngl_resource_name_key>(data);
}

void ngl_morph_register_type() { ngl_register_resource_type("MORH", morph_version, ngl_morph_load, ngl_morph_unload); }
