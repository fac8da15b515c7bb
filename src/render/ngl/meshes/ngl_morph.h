#pragma once
// Morph sets ("MORH" version 1): the morph targets of a mesh, loaded in
// place from a merged package's IMG record, and the per-instance weights
// that say which targets move an instance this frame.
//
// A set is a list of targets; each target has one element group per mesh
// section (by section index), and each group one record per morphed vertex
// element, holding the target's delta stream for that element. Target 0's
// groups are the set's section table: a section is morphed when its group
// there lists elements, and those elements (usage, usage index) are the ones
// every target's group of that section lists, in the same order. The layout
// is written down in tools/fixtures/README.md ("Renderer resources: MORH").

#include <cstdint>

struct apk_directory;
struct apk_entry;

// One morphed element of a section in one target (16 bytes).
struct nglMorphElement {
  uint8_t usage_index;
  uint8_t delta_type;  // declaration type of the deltas
  uint8_t mapped;      // 0 in the data; 1 once the usage code became a usage
  uint8_t zero;
  uint32_t usage;        // code 0-5 as stored, the Direct3D usage once loaded
  uint32_t stream_size;  // bytes of the delta stream
  const uint8_t* stream; // null: this target does not move the element
};
static_assert(sizeof(nglMorphElement) == 16);

// bits 8-31 of a group's word: the vertex count of its section.
constexpr uint32_t ngl_morph_base_from_section = 0x1;  // group word bit 0 (target 0)
constexpr uint32_t ngl_morph_sparse = 0x1;             // target word bit 0
inline uint32_t ngl_morph_group_vertex_count(uint32_t word) { return word >> 8; }

// One section of one target (12 bytes).
struct nglMorphGroup {
  uint32_t word;  // bit 0: the base is the section's own values; bits 8-31: vertex count
  uint32_t element_count;  // 0: the section is not morphed
  nglMorphElement* elements;
};
static_assert(sizeof(nglMorphGroup) == 12);

// One morph target (12 bytes).
struct nglMorphTarget {
  uint32_t flags;  // bit 0: the delta streams are sparse runs
  uint32_t group_count;
  nglMorphGroup* groups;
};
static_assert(sizeof(nglMorphTarget) == 12);

// The set (16 bytes): its name record, then the target list. The entity
// code reads the target count as the set's third word.
struct nglMorphSet {
  uint32_t name[2];  // text pointer (or 0), name hash
  uint32_t target_count;
  nglMorphTarget* targets;
};
static_assert(sizeof(nglMorphSet) == 16);
static_assert(__builtin_offsetof(nglMorphSet, target_count) == 8);

// An instance's morph data (the value of its morph instance-data id), from
// the frame arena: the set and `count` pairs of a target index and its
// weight. Indices at or past the set's target count move nothing.
struct nglMorphWeights {
  nglMorphSet* targets;
  uint32_t* indices;
  float* weights;
  uint32_t count;
};
static_assert(sizeof(nglMorphWeights) == 16);

// Target 0's group of the section when the set morphs it, else null.
const nglMorphGroup* ngl_morph_section_entry(const nglMorphSet* set, uint32_t section_index);

// Checks a set that lies in `size` bytes at its own address: every list
// inside those bytes, usage codes 0-5, known delta types, group shapes that
// agree with target 0's, dense streams of exactly one delta per vertex and
// sparse runs that stay within the vertex count and the stream. Null when
// sound, else what is wrong.
const char* ngl_morph_set_problem(const nglMorphSet* set, uint32_t size);

// The handler of "MORH" 1: checks the IMG object, replaces the usage codes
// by Direct3D usages and registers the set in the morph registry (unless
// the game's resource hook is installed). A set that fails the check is
// reported and emptied in place (no targets), so it morphs nothing however
// it is found; one whose record overlaps another's is left untouched.
void ngl_morph_load(apk_directory* dir, apk_entry* entry, uint8_t** sections, void* user);
void ngl_morph_unload(apk_directory* dir, apk_entry* entry, uint8_t** sections, void* user);
// Registers the handler (the start-up entry; the shut-down's
// ngl_unregister_resource_types takes it away). Sets are found with
// nglGetMorph (ngl_resources.h).
void ngl_morph_register_type();
