/*
 * Fixes up the material and world render parameter resources inside their loaded images. The
 * unmash methods take up data lying behind the fixed-size block, post_unmash clears the first word
 * and turns names into references, and release_members lets go of what was taken. For a decal,
 * unmash has to come before post_unmash, which constructs the animation nodes that unmash found.
 */
#include "render/materials/material_params.h"

#include "render/materials/nodes/transform_nodes.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_object.h"

// Both references lie within the 28-byte block, so there is nothing behind it to read.
void PhatPalette::unmash(mash_info&, void*, uint32_t) {}

void PhatPalette::post_unmash() {
  first = 0;
  index.resolve();
  palette.resolve();
}

void PhatPalette::release_members() {}

void QNDecalParam::unmash(mash_info& info, void* owner, uint32_t section) {
  // Each layer's optional animation follows the block.
  for (DecalLayer& layer : layers) mash_read_object_pointer<UVAnimation>(layer.uv_animation, info, owner, section);
}

void QNDecalParam::post_unmash() {
  first = 0;
  for (DecalLayer& layer : layers) {
    layer.colour.resolve();
    layer.normal.resolve();
    // Null means the layer has no animation. The pointer returned by the construction replaces the
    // loaded one, so the node is ready for virtual calls only from here on.
    if (layer.uv_animation != nullptr)
      layer.uv_animation = static_cast<UVAnimation*>(mash_construct_loaded(layer.uv_animation));
  }
  environment.resolve();
}

void QNDecalParam::release_members() {
  for (DecalLayer& layer : layers) {
    layer.colour.clear();
    layer.normal.clear();
    // The node's members are released but the node itself is not deleted here; the null below
    // makes a repeated call skip it.
    if (layer.uv_animation != nullptr) layer.uv_animation->release_members();
    layer.uv_animation = nullptr;
  }
  environment.clear();
}

// The records lie behind the 32-byte block and stay in place there.
void PreLight::unmash(mash_info& info, void* owner, uint32_t section) { unmash_vector(records, info, owner, section); }

void PreLight::post_unmash() {
  first = 0;
  texture.resolve();
}

void PreLight::release_members() {
  texture.clear();
  records.release();
}

void Tilemap::unmash(mash_info&, void*, uint32_t) {}

void Tilemap::post_unmash() {
  first = 0;
  for (texture_ref& t : textures) t.resolve();
  // Unlike a texture_ref, a named_reference is told the resource type to look up. A name with
  // nothing loaded leaves the target null.
  meshmap.resolve(world_meshmap_type);
  for (texture_ref& t : more_textures) t.resolve();
  adjustment_layers.resolve(world_adjustment_layers_type);
  for (texture_ref& t : last_textures) t.resolve();
}

void Tilemap::release_members() {
  for (texture_ref& t : textures) t.clear();
  meshmap.clear();
  for (texture_ref& t : more_textures) t.clear();
  adjustment_layers.clear();
  for (texture_ref& t : last_textures) t.clear();
}

// Has to run before a pack with these types is streamed in, since the handlers do the fix-up.
void install_material_param_resource_handlers() {
  resource_handler_table_set(29, &make_resource_handler<mashable_resource_handler<Tilemap>>);
  resource_handler_table_set(32, &make_resource_handler<mashable_resource_handler<GraphicsOptions>>);
  resource_handler_table_set(35, &make_resource_handler<mashable_resource_handler<PhatPalette>>);
  // Types 40 and 51 share this 128-byte root, so a change of its size must suit both.
  resource_handler_table_set(40, &make_resource_handler<mashable_resource_handler<first_word_root<128>>>);
  resource_handler_table_set(44, &make_resource_handler<mashable_resource_handler<QNDecalParam>>);
  resource_handler_table_set(49, &make_resource_handler<mashable_resource_handler<PreLight>>);
  resource_handler_table_set(51, &make_resource_handler<mashable_resource_handler<first_word_root<128>>>);
}
