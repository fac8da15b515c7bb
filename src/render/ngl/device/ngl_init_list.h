#pragma once
// The renderer's start-up list: objects (the shader classes' static
// instances and plain start-up functions) linked at the head of one
// process-wide list, and walked head first once the device exists, so the
// entry linked last runs first.
//
// Entries do not link themselves when constructed: static constructors of
// different files run in whatever order the linker gives, and the order of
// the walk hands out the shader ids. The renderer's own list is linked, in
// one place and once, by ngl_shader_modules_init (ngl_shader_kinds.h).

class tlInitList {
 public:
  virtual ~tlInitList() = default;
  // Called once by the start-up walk.
  virtual void init() = 0;

  // Pushes the entry at the head of the list.
  void link();

  tlInitList* next = nullptr;  // the entry linked before this one
};
static_assert(sizeof(tlInitList) == 8, "vtable, next");

// An entry whose init calls a function.
class tlInitListFunction : public tlInitList {
 public:
  constexpr explicit tlInitListFunction(void (*run)()) : function(run) {}
  void init() override;

  void (*function)();
};

// The newest entry, null while the list is empty.
extern tlInitList* ngl_init_list_head;

// Calls each entry's init, head first, following the links to the end.
void ngl_run_init_list();
