#pragma once
// Native classes and functions: how scripts reach the game. A native is a
// small object of its own class whose one virtual operation, the body, runs
// against the calling thread's stack. Natives are grouped into library
// classes, one per script value type plus one for global functions; a
// class's position in the process-wide list is its class index and a
// function's position in its class's list its function index, which is how
// compiled code names them (the linker turns each pair into the function
// object's address).
//
// The body's frame: the arguments lie just below the top, the first lowest
// (a member function's object is an extra first argument). The body lowers
// the top by their size, reads them upward from the new top, pushes at most
// one result (4 or 12 bytes) and answers true when finished. False asks to be
// called again in the thread's next run: the interpreter puts the top back,
// so the arguments and whatever the body kept just above them are there
// again, and the thread's resumed flag reads 1 at every repeated call.

#include <cstdint>
#include <vector>

class mString;
struct script_stack;
struct vm_thread;
class script_library_class;

class script_library_function {
 public:
  // A member function of `owner` (appended to its function list; a null
  // owner leaves it in no list); the form without a class appends to the
  // global class (class 0). A function that finds no list to join is
  // reported: no compiled code can name it.
  explicit script_library_function(script_library_class* owner);
  script_library_function();
  virtual ~script_library_function() = default;

  virtual bool body(script_stack* stack) = 0;

  script_library_function(const script_library_function&) = delete;
  script_library_function& operator=(const script_library_function&) = delete;

 protected:
  // A function of no class: the machine's own built-in objects (the missing
  // native), which no compiled code names by index.
  struct unlisted {};
  explicit script_library_function(unlisted) {}
};

class script_library_class {
 public:
  // With list flag 0 the class gets a function list (room for 10) and is
  // appended to the library class list; with the flag set it gets neither.
  script_library_class(int32_t argument_size, const char* name, int32_t list_flag = 0);
  // Frees every function object of the list and the list; a class deleted
  // on its own also leaves the library class list.
  virtual ~script_library_class();
  // The value of a named constant of the class, for linking; 0 here.
  virtual uint32_t resolve_constant(const mString& name);

  int32_t argument_size;  // stack bytes of one value: 4, 12 for vector3d, 0 for the global class
  std::vector<script_library_function*>* functions;
  const char* name;  // null when the name given is empty

  script_library_class(const script_library_class&) = delete;
  script_library_class& operator=(const script_library_class&) = delete;
};

// The list entries; null for an index past the end (linking reports it).
script_library_class* script_library_class_by_index(uint32_t index);
script_library_function* script_library_function_by_index(script_library_class* library_class, uint32_t index);
uint32_t script_library_class_count();
uint32_t script_library_function_count(const script_library_class* library_class);

// The teardown of the script machine: the reference-counted item table, then
// every class (and so every function object), then the list. A second call
// finds nothing left and does nothing.
void destroy_script_library();

// The object the linker puts in place of a native that the executable names
// but the library does not have: its body reports once and faults the
// calling thread, answering finished so the run goes no further.
script_library_function* script_missing_native();

// A run-time string for a native's result, owned by the thread's instance
// (so it dies with the instance at the latest); null text makes an empty
// string. Null when there is no reference table.
char* vm_thread_make_string(vm_thread* thread, const char* text);
