#include "app/demo/reports/engine/sound_bank_report.h"

#include <cstdio>

#include "wwise/wwise_control.h"

int sound_bank_report_line(char* out, size_t size) {
  const wwise_control_bank_totals banks = wwise_control_banks();
  const wwise_control_voice_totals voices = wwise_control_voices();
  // How many play at once is left out: the sound frame is a job, and a post
  // from another job lands before or after its render as the workers run,
  // so the figure would differ between runs.
  return std::snprintf(out, size,
                       "sound banks: %zu loaded from files (%zu sounds), %zu failed; %zu tones played; music playing "
                       "in %zu sound frames",
                       banks.loaded_from_files, banks.sounds, banks.failed, voices.started, voices.music_renders);
}
