#pragma once
// The renderer's init list: static nodes (functions to run, and the shader
// registrations) that push themselves at the head of one process-wide list
// as they are constructed, and that the renderer runs, head first, once the
// device exists (ngl_run_init_list).

class ngl_init_list_node {
 public:
  virtual void init() = 0;

  ngl_init_list_node* next;  // the node pushed before this one

 protected:
  // Pushes the node at the head of the list.
  ngl_init_list_node();
  ~ngl_init_list_node() = default;
};

// A node whose init runs a function.
class tlInitListFunction : public ngl_init_list_node {
 public:
  explicit tlInitListFunction(void (*run)()) : function(run) {}
  void init() override {
    if (function != nullptr) function();
  }

  void (*function)();
};

// A shader kind's registration.
//
// TODO(render): the shader kinds (nglEmptyShader, nglFXShader,
// nglMorphGeometryShader) register their creation here once they exist; for
// now the registration only names its kind.
class ngl_shader_registration : public ngl_init_list_node {
 public:
  explicit ngl_shader_registration(const char* shader_name) : name(shader_name) {}
  void init() override {}

  const char* name;
};

// The newest node, null while the list is empty.
extern ngl_init_list_node* ngl_init_list_head;

// Calls each node's init, head first, following the links to the end.
void ngl_run_init_list();

// The registrations of the renderer's own shader kinds, in construction order.
extern ngl_shader_registration ngl_empty_shader_registration;
extern ngl_shader_registration ngl_fx_shader_registration;
extern ngl_shader_registration ngl_morph_geometry_shader_registration;
