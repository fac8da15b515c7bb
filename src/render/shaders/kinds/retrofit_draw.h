#pragma once
// The material body of qn_retrofit, the facade pieces fitted to buildings:
// four maps (diffuse, shininess, grunge, normal), the environment's ambient
// and irradiance, the horizon sun and bounce highlights under the first
// shadow cascade, an environment reflection picked by the time of day, and
// the colour record the node was given when it was made. Its alpha carries
// the level-of-detail cross-fade. One vertex and one pixel program, one
// upload of 34 vertex and one of 38 pixel rows per draw.

#include <cstddef>
#include <cstdint>

#include "render/world_data/world_data_members.h"
#include "resources/mash/mash_info.h"

class qn_kind_node;
struct nglTexture;

// A retrofit material's parameters (".QNRETROFITPARAM", type 52): the
// colour table its nodes pick their record from, an AdjustmentLayersLibrary
// (type 45) by name, resolved when the resource is fixed up.
struct QNRetrofitParam {
  uint32_t first;  // cleared when fixed up
  uint32_t reserved;
  named_reference library;

  void unmash(mash_info&, void*, uint32_t) {}
  void post_unmash();
  void release_members();
};
static_assert(sizeof(QNRetrofitParam) == 16);
static_assert(offsetof(QNRetrofitParam, library) == 8);

// The retrofit material's words past the shared head.
namespace retrofit_words {
inline constexpr int params = 6;
inline constexpr int diffuse = 7;
inline constexpr int shininess = 8;
inline constexpr int normal = 9;
inline constexpr int grunge = 10;
}  // namespace retrofit_words

// The environment maps of the day and of the night. Nothing fills them:
// every draw takes the renderer's default texture in their place until a
// later piece of the game decides which cube maps they hold.
extern nglTexture* retrofit_environment_maps[2];

// Which slot the game time (seconds) picks: 0 the day's, strictly between a
// quarter and three quarters of a 24-hour day, else 1 the night's.
int retrofit_environment_slot(float game_time);

void retrofit_draw(qn_kind_node& node);

// Installs the QNRetrofitParam handler in the resource handler table.
void install_retrofit_param_resource_handler();
