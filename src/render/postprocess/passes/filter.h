#pragma once
// One post-process pass: a pixel shader drawn over the blitter's triangle
// into a destination array's first surface, sampling a source array, after
// an optional set-up callback has set the pass's samplers and constants
// from a parameter block. DownSampleFilter renders a run of ever smaller
// entries of its destination, each from the one before.

#include <cstdint>

struct IDirect3DPixelShader9;
class Blitter;
class TextureArray;

// (blitter, destination, source, parameter block or null for the defaults)
using filter_setup_fn = void (*)(Blitter* blitter, TextureArray* destination, TextureArray* source,
                                 const void* parameters);

class Filter {
 public:
  // Holds a reference to the blitter (may be null).
  explicit Filter(Blitter* blitter, filter_setup_fn setup = nullptr);
  virtual ~Filter();
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  // The last-pass flag is ignored here.
  virtual void apply(TextureArray* destination, TextureArray* source, const void* parameters, bool not_last);

  Blitter* blitter;
  IDirect3DPixelShader9* pixel_shader;  // set after construction
  filter_setup_fn setup;
};

// The down-sampling range: count entries from first; a count of 0 stands
// for every entry from first to the end.
struct filter_range {
  uint32_t first;
  uint32_t count;
};

class DownSampleFilter : public Filter {
 public:
  explicit DownSampleFilter(Blitter* blitter) : Filter(blitter, nullptr) {}
  // The parameter block is the filter_range; the last argument is ignored.
  void apply(TextureArray* destination, TextureArray* source, const void* range, bool not_last) override;
};
