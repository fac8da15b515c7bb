/*
 * Loads, completes and releases the single root node of a material animation file, and installs
 * the handlers for three resource types. The root is read first, constructed once loaded, and
 * released before its pointer is cleared.
 */
#include "render/materials/animation_resources.h"

#include "render/materials/flicker.h"
#include "render/materials/nodes/cowbell_colour_nodes.h"
#include "render/materials/nodes/cowbell_node.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"
#include "resources/mash/mash_object.h"

namespace {

// The root of a file or behaviour: its presence byte, then the node.
template <class T>
void read_root(T*& root, mash_info& info, void* owner, uint32_t section) {
  mash_read_object_pointer<T>(root, info, owner, section);
}

template <class T>
void post_load_root(T*& root) {
  // The pointer is stored again from what the construction returns. An empty file has a null root
  // and skips this.
  if (root != nullptr) root = static_cast<T*>(mash_construct_loaded(root));
}

template <class T>
void release_root(T*& root) {
  if (root != nullptr) root->release_members();
  root = nullptr;
}

template <class T>
void install(uint32_t type) {
  resource_handler_table_set(type, &make_resource_handler<mashable_resource_handler<T>>);
}

}  // namespace

// The file passes itself on as the owner of its root, not the owner it was given.
void CowbellFile::unmash(mash_info& info, void* owner, uint32_t section) { read_root(root, info, this, section); }
void CowbellFile::post_unmash() {
  name_hash = 0;
  post_load_root(root);
}
void CowbellFile::release_members() { release_root(root); }

void install_material_animation_resource_handlers() {
  install<LightBehavior>(31);
  install<CowbellFile>(36);
  install<AdjustmentLayersLibrary>(45);
}
