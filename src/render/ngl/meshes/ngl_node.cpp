/*
 * Gives the base and callback nodes their default behaviour and puts nodes into the current
 * scene's lists.
 */
#include "render/ngl/meshes/ngl_node.h"

#include <cstdio>

#include "render/ngl/frame/ngl_scene.h"

int nglRenderNode::describe(char* buffer, int size) {
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  return 0;
}

void nglRenderCallbackNode::render() {
  if (function != nullptr) function(data);
}

int nglRenderCallbackNode::describe(char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  int n = std::snprintf(buffer, static_cast<size_t>(size), "CustomNode\t");
  // snprintf answers the full length, 11, even when it truncates; a buffer of 8 holds 7
  // characters, so 7 is returned.
  return n < size ? n : size - 1;
}

void nglListAddNode(nglRenderNode* node) {
  if (node == nullptr) return;
  nglScene* scene = ngl_scene_for_add("nglListAddNode");
  if (scene == nullptr) return;
  // Zeroed because the base get_sort_key writes nothing; such a node goes to the opaque list with
  // key 0.
  nglSortInfo info = {0, 0};
  node->get_sort_key(&info);
  node->key = info.key;
  ngl_node_list_push(info.list == 1 ? scene->transparent : scene->opaque, node);
}
