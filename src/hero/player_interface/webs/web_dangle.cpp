/*
 * Keeps a released web on show for a while. take_over copies the web's anchor and end points into
 * the strand and fills both countdowns; after that fade_update runs the hold and then the fade,
 * while update moves the strand with its anchor. Strand visibility is the shared on/off state:
 * once hide clears it, both per-frame calls return at once until the next take_over.
 */
#include "hero/player_interface/webs/web_dangle.h"

#include <cstdint>

#include "entity/model/entity.h"
#include "hero/player_interface/webs/web_line.h"

web_dangle::web_dangle() : hold{0.0f, 0.0f}, fade{0.0f, 0.0f} {
  hold.rescale(hold_seconds);
  fade.rescale(fade_seconds);
}

web_dangle::web_dangle(tentacle_state::in_place_t)
    : strand(tentacle_state::in_place_t{}), hold{0.0f, 0.0f}, fade{0.0f, 0.0f} {
  hold.rescale(hold_seconds);
  fade.rescale(fade_seconds);
}

void web_dangle::post_unmash() {
  anchor.reset();
  strand.post_unmash();
  hold.value = 0.0f;
  fade.value = 0.0f;
  // rescale adds the change of scale to the zeroed value, so a stored scale of 2 leaves 0 and a
  // stored scale of 1 leaves 1. take_over refills both countdowns before a web is shown.
  hold.rescale(hold_seconds);
  fade.rescale(fade_seconds);
}

void web_dangle::attach(entity_base* e) {
  strand.attach_to_entity(e);
  strand.flags |= tentacle_state::flag_no_render_pass | tentacle_state::flag_no_frame_pass;
  strand.set_render_mode(3);
  strand.flags &= ~tentacle_state::flag_collide;
  hide();
}

void web_dangle::hide() {
  strand.fade_out(0.0f);
  strand.set_visible(false);
}

void web_dangle::take_over(const web_line& w) {
  hide();
  // Hung where the web is fixed, on the entity it is fixed to.
  anchor.anchor_handle = w.anchor.anchor_handle;
  anchor.anchor_offset = w.anchor.anchor_offset;
  anchor.anchor_position = w.target;
  strand.set_anchor_point(w.target);
  strand.create_line(w.strand.first_point());
  const vector3d first = strand.first_point();
  const vector3d last = strand.last_point();
  // The rest length is the straight distance between the two ends: ends 3, 18 and 4 apart on the
  // axes give about 18.7.
  strand.set_rest_length(vector3d(last.x - first.x, last.y - first.y, last.z - first.z).length());
  strand.set_visible(true);
  // A previous fade may have left its alpha in the tube's colour, so reuse starts from opaque
  // white.
  if (strand.tube != nullptr) strand.tube->set_render_color(0xFFFFFFFFu);
  hold.value = hold.scale;
  fade.value = fade.scale;
}

void web_dangle::fade_update(float dt) {
  if (!strand.is_visible()) return;
  entity* tube = strand.tube;
  // Tested before either countdown, so a tube out of the world hides the strand without using up
  // any time.
  if (tube != nullptr && ((tube->flags & entity_base::flag_in_limbo) != 0 || tube->get_primary_region() == nullptr)) {
    hide();
    return;
  }
  if (hold.value > 0.0f) {
    hold.value -= dt;
    // Time beyond the end of the hold is dropped, not carried over: with 0.1 left and a dt of
    // 0.25, the fade still starts whole on the next call.
    if (hold.value < 0.0f) hold.value = 0.0f;
    return;
  }
  fade.value -= dt;
  if (fade.value < 0.0f) fade.value = 0.0f;
  if (fade.value > 0.0f) {
    if (tube != nullptr) {
      // Alpha is 1 - value / scale, as the tube's colour byte.
      const float alpha = 1.0f - fade.fraction();
      const uint32_t a = static_cast<uint32_t>(alpha * 255.0f) & 0xFFu;
      tube->set_render_color((tube->get_render_color() & 0x00FFFFFFu) | (a << 24));
    }
    return;
  }
  hide();
}

void web_dangle::update(float dt) {
  if (!strand.is_visible()) return;
  // Read afresh each frame because the entity holding the anchor may move; it must be set before
  // the strand is advanced.
  strand.set_anchor_point(anchor.get_anchor_position());
  strand.update_anchor(dt);
  strand.frame_advance();
}
