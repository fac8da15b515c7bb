#pragma once
// Start of the resource system, run once by the app constructor: partitions,
// the table of contents and pack memory.
//
// TODO(resources): the partition list, the context lock, the table of
// contents, the pools and layout 0, the renderer's default handles and the
// "VRML" section handler.

void resource_system_start();
bool resource_system_started();
