#pragma once
// The pack handlers of the script machine's resources: compiled executables
// (type 9) and the master game and shared variable files (types 10 and 11).
// A load walks and checks the image in place (a refused image is reported
// and left out, so no lookup finds it); an unload first takes what lives on
// the bytes out of the script manager's reach.

// Installs the three handlers in the pack system's handler table; slots
// made afterwards use them, so the app installs them before the resource
// system starts. A slot made before would carry these blocks unwalked, and
// the find hooks would hand out records whose pointers were never fixed.
void install_script_resource_handlers();
