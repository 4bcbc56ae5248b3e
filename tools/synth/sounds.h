#pragma once
// The game's sounds, each a recipe of oscillators, noise and filters. The names are the file
// names the game plays them by (data/sounds/<name>.wav).

#include <string>
#include <vector>

#include "tools/synth/dsp.h"

namespace synth {

struct Sound {
    std::string name;
    Buffer samples;
};

/// Every sound, in a fixed order; the same bits on every run.
std::vector<Sound> AllSounds();

}  // namespace synth
