// Textures of merged packages: the "TEX" record (version 3) is the texture
// object itself, lying in the package's "IMG" data; its texels are the
// entry's "PHYS" data, each face's levels in order, each level as many bytes
// as nglSurfaceByteSize gives.

#include <cstring>

#include "core/debug/debug.h"
#include "core/memory/heap.h"
#include "d3d9/d3d9.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/textures/ngl_texture.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_lookup.h"

namespace {

constexpr uint32_t record_bytes = sizeof(nglTexture);
constexpr uint32_t max_levels = 32;

nglSkipList& texture_registry() { return ngl_resource_dictionaries[ngl_registry_textures]; }

uint32_t level_size(uint32_t size, uint32_t level) {
  const uint32_t scaled = level < 32 ? size >> level : 0;
  return scaled > 0 ? scaled : 1;
}

// Bytes the levels of one face need.
uint64_t face_bytes(const nglTexture* t, uint32_t width, uint32_t height) {
  uint64_t total = 0;
  for (uint32_t level = 0; level < t->levels; ++level)
    total += ngl_surface_bytes(t->format, level_size(width, level), level_size(height, level));
  return total;
}

const char* name_of(const nglTexture* t) { return t->name.c_str(); }

// The record of a texture in the same package, or null.
nglTexture* package_texture(apk_directory* dir, uint32_t name_hash) {
  apk_entry* entry = apk_find_entry(dir, name_hash, apk_tag("TEX"));
  return reinterpret_cast<nglTexture*>(ngl_entry_record(dir, entry, nullptr, record_bytes, nullptr, apk_tag("TEX")));
}

// An animated texture's frames: the name hashes behind its record, each
// found in its own package first (it may load after this one), else among
// the textures loaded already (the default texture when none has the name).
bool make_frames(apk_directory* dir, nglTexture* t, uint32_t record_size) {
  const uint64_t needed = record_bytes + static_cast<uint64_t>(t->frame_count) * 4;
  if (needed > record_size) {
    debug_printf("NGL: texture %s: %u frames do not fit its record of %u bytes; not loaded.\n", name_of(t),
                 t->frame_count, record_size);
    return false;
  }
  if (t->frame_count == 0) return true;  // binds the default texture
  auto* frames = static_cast<nglTexture**>(heap_alloc(sizeof(nglTexture*) * t->frame_count));
  if (frames == nullptr) return false;
  const auto* hashes = reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(t) + record_bytes);
  for (uint32_t i = 0; i < t->frame_count; ++i) {
    nglTexture* frame = package_texture(dir, hashes[i]);
    frames[i] = frame != nullptr ? frame : nglGetTexture(hashes[i]);
  }
  t->frames = frames;
  return true;
}

// Copies one level from the data into the locked bits: as one block when the
// lock's rows are the level's natural rows, and never past the locked level
// (the size table rounds some small levels up beyond their texels).
void copy_level(const D3DLOCKED_RECT& locked, uint32_t format, uint32_t height, const uint8_t* from,
                uint32_t bytes) {
  if (locked.pBits == nullptr || locked.Pitch <= 0) return;
  const bool blocks = ngl_surface_bytes(format, 4, 4) == ngl_surface_bytes(format, 1, 1);
  const uint64_t rows = blocks ? (height + 3) / 4 : height;
  const uint64_t room = rows * static_cast<uint64_t>(locked.Pitch);
  std::memcpy(locked.pBits, from, room < bytes ? static_cast<size_t>(room) : bytes);
}

// Copies every face's levels in order from the texels; the cursor moves by
// each level's table size.
void copy_texels(nglTexture* t, const uint8_t* texels) {
  const uint8_t* cursor = texels;
  const uint32_t faces = t->kind == D3DRTYPE_CUBETEXTURE ? 6 : 1;
  const uint32_t height = t->kind == D3DRTYPE_CUBETEXTURE ? t->width : t->height;
  for (uint32_t face = 0; face < faces; ++face) {
    for (uint32_t level = 0; level < t->levels; ++level) {
      const uint32_t w = level_size(t->width, level), h = level_size(height, level);
      const uint32_t bytes = nglSurfaceByteSize(t->format, w, h);
      D3DLOCKED_RECT locked = {};
      if (t->kind == D3DRTYPE_CUBETEXTURE) {
        auto* cube = static_cast<IDirect3DCubeTexture9*>(t->d3d_texture);
        const auto which = static_cast<D3DCUBEMAP_FACES>(face);
        if (cube->LockRect(which, level, &locked, nullptr, 0) == D3D_OK) {
          copy_level(locked, t->format, h, cursor, bytes);
          cube->UnlockRect(which, level);
        }
      } else {
        auto* flat = static_cast<IDirect3DTexture9*>(t->d3d_texture);
        if (flat->LockRect(level, &locked, nullptr, 0) == D3D_OK) {
          copy_level(locked, t->format, h, cursor, bytes);
          flat->UnlockRect(level);
        }
      }
      cursor += bytes;
    }
  }
}

// Checks the texels and makes the device texture; false refuses the record.
bool make_device_texture(apk_directory* dir, apk_entry* entry, uint8_t** sections, nglTexture* t) {
  if (ngl_surface_bytes(t->format, 1, 1) == 0) {
    debug_printf("NGL: texture %s: unknown format 0x%08x; not loaded.\n", name_of(t), t->format);
    return false;
  }
  // No 32-bit size has a longer chain of levels.
  if (t->levels > max_levels) {
    debug_printf("NGL: texture %s: %u levels; not loaded.\n", name_of(t), t->levels);
    return false;
  }
  texture_desc* desc = nglTextureDesc(t);
  desc->usage = 0;
  if (t->flags & ngl_texture_volume) {
    // Volume textures are made without texels.
    desc->kind = D3DRTYPE_VOLUMETEXTURE;
    texture_create(desc);
    return true;
  }
  uint64_t needed;
  if (t->flags & ngl_texture_cube) {
    desc->depth = 6;
    desc->kind = D3DRTYPE_CUBETEXTURE;
    needed = 6 * face_bytes(t, t->width, t->width);
  } else {
    desc->depth = 1;
    desc->kind = D3DRTYPE_TEXTURE;
    needed = face_bytes(t, t->width, t->height);
  }
  const int32_t phys = apk_find_section_index(dir, apk_tag("PHYS"));
  const uint8_t* texels = phys >= 0 ? sections[phys] : nullptr;
  const uint32_t held = ngl_entry_bytes(dir, entry, texels, phys);
  if (needed > held) {
    debug_printf("NGL: texture %s: its levels need %llu bytes, its data holds %u; not loaded.\n", name_of(t),
                 static_cast<unsigned long long>(needed), held);
    return false;
  }
  if (texture_create(desc)) copy_texels(t, texels);
  return true;
}

}  // namespace

nglTexture* ngl_texture_record(apk_directory* dir, apk_entry* entry, uint8_t** sections) {
  return reinterpret_cast<nglTexture*>(ngl_entry_record(dir, entry, sections, record_bytes));
}

void ngl_texture_load(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  uint32_t record_size = 0;
  auto* t = reinterpret_cast<nglTexture*>(ngl_entry_record(dir, entry, sections, record_bytes, &record_size));
  if (t == nullptr) {
    debug_printf("NGL: texture %s: its record is missing or truncated; not loaded.\n",
                 ngl_entry_name(entry));
    return;
  }
  if (!ngl_claim_record(t, record_bytes)) {
    debug_printf("NGL: texture %s: its record overlaps another; not loaded.\n", ngl_entry_name(entry));
    return;
  }
  // The run-time words. The name text is the entry's (checked by the package
  // code), never an address read from the record; a record never claims to
  // be made at run time, which would free pack memory.
  t->pack = dir;
  t->last_frame = -1;
  t->name.text = entry->hash == t->name.hash.value ? const_cast<char*>(entry->name) : nullptr;
  t->flags &= ~ngl_texture_created;
  t->d3d_texture = nullptr;
  t->surface = nullptr;
  t->depth_texture = nullptr;
  t->frames = nullptr;

  bool made;
  if (t->flags & ngl_texture_animated) {
    made = make_frames(dir, t, record_size);
  } else {
    t->frame_count = 0;
    made = make_device_texture(dir, entry, sections, t);
  }
  if (!made) {
    // No texture: as a frame or a font's sheet it counts as none either.
    t->frame_count = 0;
    ngl_release_record(t);
    return;
  }
  if (ngl_resource_registries_in_use()) texture_registry().insert<skip_list_word3_key>(t);
}

void ngl_texture_unload(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  nglTexture* t = ngl_texture_record(dir, entry, sections);
  // Only what this package's load took up.
  if (t == nullptr || t->pack != dir || !ngl_release_record(t)) return;
  if (ngl_resource_registries_in_use()) texture_registry().remove<skip_list_word3_key>(t);
  nglDestroyTexture(t);
  t->pack = nullptr;
}
