// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The voices tests speak with, as the program starts with them.

#include "Registry.h"
#include "Speech.h"

namespace testsupport {

// The start-up voice at `rate` and full volume.
inline render::Speech StartupSpeech(int rate = 0) {
  return {engines::Registry::Get().StartupVoice().id, rate, 100};
}

}  // namespace testsupport
