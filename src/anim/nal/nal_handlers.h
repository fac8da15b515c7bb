#pragma once
// The package loader's handlers of the animation library's resources:
// "ASKL" skeletons, "ANIM" animation chains and "SANM" scene animations.
// Loading checks each record against the limits the decoder relies on,
// binds animations to their skeletons and makes the records findable by
// key (nal_lookups.h); unloading forgets them.

#include <cstdint>

#include "anim/nal/nal_checks.h"
#include "anim/nal/nal_lookups.h"

struct apk_directory;
struct apk_entry;

constexpr uint32_t nal_skeleton_version = 0x20117;
constexpr uint32_t nal_anim_version = 0x20203;
constexpr uint32_t nal_scene_anim_version = 0x20104;

// Registers the three handlers (once; a second call finds them registered).
void nal_register_resource_handlers();

// Binding, also for records not loaded through a package: every animation
// of the chain gets the bound bit and word; one without a skeleton looks it
// up by its skeleton key; each is checked against its skeleton and refused
// (left without one) on a fault. A chain leaving the extent ends there.
void nalAnimResolve(nalAnim* first, nal_resource_extent extent);
// The scene's animations without a skeleton look theirs up and are bound as
// above; a missing skeleton is reported with the scene's name.
void nalSceneAnimResolve(nalSceneAnim* scene, nal_resource_extent extent);
