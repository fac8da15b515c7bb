#include "render/trees/tree_render_lists.h"

#include "render/ngl/frame/ngl_record.h"

void tree_render_lists_build() { ngl_record_call("tree_render_lists_build"); }
void tree_render_lists_flush() { ngl_record_call("tree_render_lists_flush"); }
