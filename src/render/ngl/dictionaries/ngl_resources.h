#pragma once
// The renderer's named resources: textures, materials, meshes, fonts,
// effects and morph sets, each named by a string hash and a four-character
// type tag, found in the renderer's registries or, while the game's
// resource hook is installed, by the hook alone.

#include <cstdint>

#include "core/strings/named_hash.h"
#include "resources/apk/apk_registry.h"

struct nglTexture;
struct nglFont;
struct nglMesh;
struct nglFXEffect;
class nglMaterial;

// By tag: "FX" from the effect registry (absent: a message naming the
// effect, and null); "MAT", "MORH", "MESH", "FONT" from theirs; "TEX" from
// the texture registry, absent: the default texture; any other tag null.
// With the hook installed, the hook's answer whatever it is.
void* nglGetResource(const named_hash& name, uint32_t tag);
// The same by the name's hash alone (printed as "0x%08X").
void* nglGetResource(uint32_t name_hash, uint32_t tag);

nglTexture* nglGetTexture(uint32_t name_hash);
nglFXEffect* nglGetFX(uint32_t name_hash);
nglMesh* nglGetMesh(uint32_t name_hash);
nglFont* nglGetFont(uint32_t name_hash);
void* nglGetMorph(uint32_t name_hash);

// False while the game's resource hook is installed: the loads and unloads
// of every type then leave the renderer's registries alone.
bool ngl_resource_registries_in_use();

// Registry keys: textures keep their name hash in the fourth word, effects
// in the third (ngl_fx.h), the other types in the second.

// The object of a package entry: its "IMG" data when the entry has some,
// 4-aligned and at least `bytes` long; else null. `size` (when given)
// receives the bytes the entry holds there. With `sections` null the data is
// looked up in the package by the entry's tag.
uint8_t* ngl_entry_record(apk_directory* dir, apk_entry* entry, uint8_t** sections, uint32_t bytes,
                          uint32_t* size = nullptr, uint32_t tag = 0);
// Bytes an entry holds from its data in a section: the package's count,
// never past the section's end (0 when the data is not inside the section,
// as a damaged block's slots can make it).
uint32_t ngl_entry_bytes(apk_directory* dir, apk_entry* entry, const uint8_t* data, int32_t section);

// Records the renderer writes into where they lie may not overlap (a
// damaged package can place two entries' data over each other): a load
// claims its record's bytes first and is refused when another claimed
// record overlaps them; the unload gives the claim back. True when the claim
// was made (claim) or was there (release). The shut-down drops every claim.
bool ngl_claim_record(const void* record, uint32_t bytes);
bool ngl_release_record(const void* record);
// Whether a record starts at this address with a claim: a texture that
// went through its load (its run-time words set) and is not unloaded.
// Never reads the address.
bool ngl_record_claimed(const void* record);

// An entry's name for messages: its text, else its hash as "0x%08X".
const char* ngl_entry_name(const apk_entry* entry);

// Stamps a package's last-used frame word with the frame counter: a package
// whose resources were drawn in this or the previous frame stays loaded.
void nglStampPackage(void* package);

// The "TEX" (3) and "MAT" (2) resource types, registered by the renderer's
// start-up; the shut-down unregisters these and the other four ("MESH" 2,
// "FONT" 1, "FX" 1, "MORH" 1), whoever registered them.
void ngl_register_resource_types();
void ngl_unregister_resource_types();
// One type's handlers, unless these very ones are registered already.
void ngl_register_resource_type(const char* tag, uint32_t version, apk_entry_fn load, apk_entry_fn unload);

// The system font of the built-in package ("ngl_sysfont"), from the
// renderer's start-up to its shut-down; null outside.
extern nglFont* ngl_system_font;

// The built-in merged package ("ngl_default", "ngl_sysfont" and its glyph
// sheet), copied into a 4096-aligned block and loaded; then the default
// texture and the system font, the three 1 x 1 textures as texture
// resources, and the renderer's lookup as the resolver of references in
// pack data. Called by nglInit.
void nglLoadBuiltinResources();
// The shut-down's two halves: the package's resources go before the device;
// the block after the resource types are unregistered.
void ngl_unload_builtin_resources();
void ngl_free_builtin_resources();
