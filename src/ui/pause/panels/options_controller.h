#pragma once
// The picture of the game pad on the options page's controller page, with
// two labels: the right stick's and the D-pad's, each a few global texts one
// per line. The labels are composed once, when the picture is built, so the
// table of global texts must be loaded by then.

#include <cstdint>

#include "ui/widgets/widget.h"

class IGO3DText;

class IGO3DScrapbook_Options_Controller : public IGO3DWidget {
 public:
  explicit IGO3DScrapbook_Options_Controller(uint32_t name_hash);
  ~IGO3DScrapbook_Options_Controller() override;

  IGO3DText* right_stick = nullptr;
  IGO3DText* dpad = nullptr;
};
