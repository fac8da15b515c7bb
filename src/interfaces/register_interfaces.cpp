#include "interfaces/register_interfaces.h"
#include "core/base/start_steps.h"
#include "resources/handlers/resource_handler_step.h"

#include "interfaces/runtime/interface_statics.h"
#include "interfaces/morph/viseme_stream.h"
#include "interfaces/physical/physical_interface_physics.h"
#include "interfaces/sound/sound_interface.h"

namespace {
void init_damage_statics() { damage_statics_init(0); }

const start_step interfaces_steps[] = {
    handler_step<install_viseme_stream_resource_handler>("viseme stream handler"),
    step<physical_interface_statics_init, entity_interface_statics_term>("interface statics"),
    // The link's answers are installed with the app's actor answers; what
    // the sound steps recorded is forgotten as the interfaces stop.
    stop_only<sound_interface_forget_steps>("entity interface link"),
    // No undo: only the call is recorded; the interface statics' term is the end.
    start_only<init_damage_statics>("damage statics"),
    step<physical_interface_install_services, physical_interface_remove_services>("physical interface services"),
    step<sound_interface_install_sound_layer_services, sound_interface_remove_sound_layer_services>(
        "sound layer services"),
};
}  // namespace

const start_list interfaces_start = make_start_list("interfaces", interfaces_steps);
