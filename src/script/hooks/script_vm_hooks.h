#pragma once
// The game's side of the script machine: the hooks through which the VM,
// which knows nothing of packs, entities or events, finds its executables
// and variable files among the loaded resources, runs each executable's
// threads inside its own pack's resource context, resolves pair operands,
// drops the handle shadows of dying instances, and raises events and keeps
// event callbacks for scripts.

// Installs every set once, before the first executable loads (the game's
// constructor): the script manager's hooks, the instance hooks, the link's
// pair resolution and the interpreter's event hooks. (The pack handlers of
// the script resources come earlier: script_resource_handlers.h.)
void install_script_vm_hooks();
