#pragma once
// A list object of the in-game interface, created by the app.
//
// TODO(ui): what the in-game interface keeps in it is not known; the list
// holds nothing.

class igo_interface_list {
 public:
  igo_interface_list();
  ~igo_interface_list();
};

extern igo_interface_list* g_igo_interface_list;
