#include "anim/nal/nal_handlers.h"

#include <cstdio>
#include <cstring>

#include "core/debug/debug.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_lookup.h"
#include "resources/apk/apk_registry.h"
#include "resources/handlers/resource_handler.h"

namespace {

bool within(nal_resource_extent x, const void* p, uint32_t bytes) {
  auto b = reinterpret_cast<uintptr_t>(x.begin), q = reinterpret_cast<uintptr_t>(p);
  return p != nullptr && q >= b && q - b <= x.size && bytes <= x.size - (q - b);
}

// The entry's record in the package's image section and the bytes it holds.
bool entry_record(apk_directory* dir, apk_entry* entry, uint8_t** sections, uint32_t tag, nal_resource_extent* out) {
  const int32_t img = apk_find_section_index(dir, apk_tag("IMG"));
  if (img < 0 || entry == nullptr) return false;
  uint8_t* data = sections != nullptr ? sections[img] : apk_find_resource(entry, dir, tag, static_cast<uint32_t>(img));
  if (data == nullptr || reinterpret_cast<uintptr_t>(data) % 4 != 0) return false;
  *out = {data, apk_entry_size(entry, dir, static_cast<uint32_t>(img))};
  return true;
}

const char* entry_text(const apk_entry* entry) { return nal_key_text(entry->name, entry->hash); }

// Animations of a chain, as far as the chain stays within its resource;
// false when it left it.
template <class F>
bool for_each_anim(nalAnim* first, nal_resource_extent x, F&& f) {
  uint32_t limit = static_cast<uint32_t>(x.size / sizeof(nalAnim));
  for (nalAnim* a = first; a != nullptr && limit-- > 0; a = a->next) {
    if (!within(x, a, sizeof *a)) {
      debug_printf("NAL: an animation chain leaves its resource; the rest is not loaded\n");
      return false;
    }
    f(a);
  }
  return true;
}

// What a package entry of a pack's walk could not load is a refusal of
// that pack (a clip the actors play, a skeleton they are drawn on).
void refuse(const char* kind, const apk_entry* entry, const char* why) {
  char text[160];
  snprintf(text, sizeof text, "%s %s: %s", kind, entry_text(entry), why);
  resource_load_refused(text);
}

// A text of the file that does not lie in the resource, ended there, is
// dropped (its key's hash then names it in reports).
void keep_text_within(const char*& text, nal_resource_extent x) {
  if (text == nullptr) return;
  const auto b = reinterpret_cast<uintptr_t>(x.begin), t = reinterpret_cast<uintptr_t>(text);
  if (t < b || t - b >= x.size || std::memchr(text, 0, x.size - (t - b)) == nullptr) text = nullptr;
}

// The words of a packaged animation chain that loading follows: the texts
// are kept only inside the resource, and the skeleton word (bound at load)
// only when it is the loaded skeleton of its key, so that no other pointer
// of the file is followed.
void check_packaged_anims(nalAnim* first, nal_resource_extent x, const apk_entry* entry) {
  uint32_t limit = static_cast<uint32_t>(x.size / sizeof(nalAnim));
  for (nalAnim* a = first; a != nullptr && limit-- > 0 && within(x, a, sizeof *a); a = a->next) {
    keep_text_within(a->key_name, x);
    keep_text_within(a->skeleton_name, x);
    if (a->skeleton == nullptr || a->skeleton == nalFindSkeleton({a->skeleton_name, a->skeleton_hash})) continue;
    debug_printf("NAL: %s: an animation names a skeleton that is not loaded; it is bound by its skeleton key\n",
                 entry_text(entry));
    a->skeleton = nullptr;
  }
}

// The player walks a scene's chain without its extent, so the chain is cut
// where it leaves the resource, lies off a word boundary or comes back on
// itself (a chain of distinct records cannot hold more than fit in the
// resource). True when it was cut.
bool cut_scene_chain(nalAnim*& first, nal_resource_extent x) {
  uint32_t limit = static_cast<uint32_t>(x.size / sizeof(nalAnim));
  for (nalAnim** link = &first; *link != nullptr; link = &(*link)->next)
    if (limit-- == 0 || reinterpret_cast<uintptr_t>(*link) % 4 != 0 || !within(x, *link, sizeof(nalAnim))) {
      *link = nullptr;
      return true;
    }
  return false;
}

// Checks an animation against its (given or found) skeleton; one its checks
// refuse is left without skeleton, and its pack is charged with it.
void bind(nalAnim* a, const nalSkeleton* skeleton, nal_resource_extent x) {
  if (skeleton == nullptr || nal_anim_bind_checked(a, skeleton, x)) return;
  char text[160];
  snprintf(text, sizeof text, "animation %s: refused by its checks", nal_key_text(a->key_name, a->key_hash));
  resource_load_refused(text);
}

void skeleton_load(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  nal_resource_extent x;
  if (!entry_record(dir, entry, sections, apk_tag("ASKL"), &x) || !within(x, x.begin, sizeof(nalSkeleton))) {
    debug_printf("NAL: skeleton %s: its record is missing or truncated; not loaded\n", entry_text(entry));
    refuse("skeleton", entry, "its record is missing or truncated");
    return;
  }
  auto* skeleton = static_cast<nalSkeleton*>(const_cast<void*>(x.begin));
  if (!nal_skeleton_check(skeleton, x)) {
    refuse("skeleton", entry, "refused by its checks");
    return;
  }
  nal_register_record(nal_record_type::skeleton, skeleton->key_hash, skeleton);
}

void skeleton_unload(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  nal_resource_extent x;
  if (entry_record(dir, entry, sections, apk_tag("ASKL"), &x))
    nal_unregister_record(nal_record_type::skeleton, const_cast<void*>(x.begin));
}

void anim_load(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  nal_resource_extent x;
  if (!entry_record(dir, entry, sections, apk_tag("ANIM"), &x) || !within(x, x.begin, sizeof(nalAnim))) {
    debug_printf("NAL: animation %s: its record is missing or truncated; not loaded\n", entry_text(entry));
    refuse("animation", entry, "its record is missing or truncated");
    return;
  }
  auto* first = static_cast<nalAnim*>(const_cast<void*>(x.begin));
  check_packaged_anims(first, x, entry);
  nalAnimResolve(first, x);
  if (!for_each_anim(first, x, [&](nalAnim* a) { nal_register_record(nal_record_type::anim, a->key_hash, a, x); }))
    refuse("animation", entry, "its chain leaves its resource");
}

void anim_unload(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  nal_resource_extent x;
  if (!entry_record(dir, entry, sections, apk_tag("ANIM"), &x) || !within(x, x.begin, sizeof(nalAnim))) return;
  for_each_anim(static_cast<nalAnim*>(const_cast<void*>(x.begin)), x,
                [](nalAnim* a) { nal_unregister_record(nal_record_type::anim, a); });
}

void scene_load(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  nal_resource_extent x;
  if (!entry_record(dir, entry, sections, apk_tag("SANM"), &x) || !within(x, x.begin, sizeof(nalSceneAnim))) {
    debug_printf("NAL: scene animation %s: its record is missing or truncated; not loaded\n", entry_text(entry));
    refuse("scene animation", entry, "its record is missing or truncated");
    return;
  }
  auto* scene = static_cast<nalSceneAnim*>(const_cast<void*>(x.begin));
  // A placement table that leaves the resource is dropped: the members are
  // then placed at the origin rather than from bytes beyond the record.
  if (scene->placements != nullptr &&
      (uint64_t{scene->placement_count} * sizeof(nalTransform) > x.size ||
       !within(x, scene->placements, scene->placement_count * static_cast<uint32_t>(sizeof(nalTransform))))) {
    debug_printf("NAL: scene animation %s: its placement table leaves the resource; members are not placed\n",
                 entry_text(entry));
    scene->placements = nullptr;
    scene->placement_count = 0;
  }
  if (cut_scene_chain(scene->anims, x))
    debug_printf("NAL: scene animation %s: its animation chain leaves the resource; the rest is not played\n",
                 entry_text(entry));
  keep_text_within(scene->key_name, x);
  check_packaged_anims(scene->anims, x, entry);
  nalSceneAnimResolve(scene, x);
  nal_register_record(nal_record_type::scene_anim, scene->key_hash, scene);
}

void scene_unload(apk_directory* dir, apk_entry* entry, uint8_t** sections, void*) {
  nal_resource_extent x;
  if (entry_record(dir, entry, sections, apk_tag("SANM"), &x))
    nal_unregister_record(nal_record_type::scene_anim, const_cast<void*>(x.begin));
}

void register_once(const char* tag, uint32_t version, apk_entry_fn load, apk_entry_fn unload) {
  apk_block_handler* found = apk_find_block_handler(apk_tag(tag), version);
  if (found != nullptr && found->load == load && found->unload == unload) return;
  apk_register_block_handler(apk_tag(tag), version, load, unload, nullptr);
}

}  // namespace

void nalAnimResolve(nalAnim* first, nal_resource_extent x) {
  for_each_anim(first, x, [&](nalAnim* a) {
    a->flags |= nal_anim_bound;
    a->bound = 1;
    const nalSkeleton* skeleton = a->skeleton;
    if (skeleton == nullptr) {
      skeleton = nalFindSkeleton({a->skeleton_name, a->skeleton_hash});
      if (skeleton == nullptr) {
        debug_printf(
            "NAL2 error: TransportList not found in the directory. Please report to animation programmer.\n");
        return;
      }
    }
    bind(a, skeleton, x);
  });
}

void nalSceneAnimResolve(nalSceneAnim* scene, nal_resource_extent x) {
  for_each_anim(scene->anims, x, [&](nalAnim* a) {
    const nalSkeleton* skeleton = a->skeleton;
    if (skeleton == nullptr) {
      skeleton = nalFindSkeleton({a->skeleton_name, a->skeleton_hash});
      if (skeleton == nullptr) {
        const char* skeleton_text = nal_key_text(a->skeleton_name, a->skeleton_hash);
        const char* scene_text = nal_key_text(scene->key_name, scene->key_hash);
        debug_printf("Skeleton (transport list) %s not present in the directory. Requested by cutscene %s\n",
                     skeleton_text, scene_text);
        a->skeleton = nullptr;
        return;
      }
    }
    bind(a, skeleton, x);
  });
}

void nal_register_resource_handlers() {
  register_once("ASKL", nal_skeleton_version, skeleton_load, skeleton_unload);
  register_once("ANIM", nal_anim_version, anim_load, anim_unload);
  register_once("SANM", nal_scene_anim_version, scene_load, scene_unload);
}
