// The vehicles' headlight glows, drawn as one batch per frame: vehicle
// rendering collects one matrix per lit headlight during its walk and hands
// the batch to the render lists at its end. The batch lives in the frame
// arena; the texture, vertex declaration and shaders are made once.
//
// The traffic render pass drives it: on its first frame
// headlight_batch_init(headlight_batch_default_capacity), and every frame
// headlight_batch_begin, headlight_batch_add per lit headlight and
// headlight_batch_submit after its walk over the vehicles.
#pragma once

#include <cstdint>

#include "core/math/matrix4x4.h"

struct nglTexture;
struct IDirect3DVertexDeclaration9;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;

// What vehicle rendering passes on its first frame.
inline constexpr uint32_t headlight_batch_default_capacity = 212;

struct headlight_batch {
  uint32_t count;
  matrix4x4* entries;  // 16-byte aligned, room for the capacity
};

// The one-time state: capacity, texture, declaration and shaders.
struct headlight_batch_resources {
  uint32_t capacity = 0;
  bool initialised = false;
  nglTexture* texture = nullptr;
  IDirect3DVertexDeclaration9* declaration = nullptr;
  IDirect3DVertexShader9* vertex_shader = nullptr;
  IDirect3DPixelShader9* pixel_shader = nullptr;
};

// Once: keeps the capacity, looks the texture "vehicle_headlight_diffuse"
// up and makes the vertex declaration and shaders (when a device exists).
// Later calls change nothing.
void headlight_batch_init(uint32_t capacity);
// Every frame before the walk: a fresh empty batch from the frame arena
// (none when the arena is full: adds and the submit then do nothing).
void headlight_batch_begin();
// Copies the entry into the batch while there is room; else drops it.
void headlight_batch_add(const matrix4x4& entry);
// After the walk: one render-list node drawing the batch when it holds
// entries (sort list 1, key the largest float); the batch is forgotten.
void headlight_batch_submit();
// The device callback: vertex and pixel shaders from their byte code.
void headlight_shaders_create();
// Gives the device objects back and forgets the one-time state.
void headlight_batch_release();

// For the draw and for tests.
const headlight_batch_resources& headlight_batch_state();
const headlight_batch* headlight_batch_current();
// Draws a batch (the node's callback).
void headlight_batch_draw(void* batch);
