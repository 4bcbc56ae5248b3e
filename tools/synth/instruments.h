#pragma once
// Notes and drums for the jingles and the music loops, and a small sequencer that places notes
// on a timeline.

#include <vector>

#include "tools/synth/dsp.h"

namespace synth {

enum class Instrument {
    Pluck,       // short triangle pluck (arpeggios)
    Brass,       // two detuned saws behind an opening filter (fanfares)
    Bell,        // two-operator FM bell (chimes)
    SoftSquare,  // filtered square (beeps, leads)
    Pad,         // slow detuned saws (chords)
    Bass,        // filtered saw with a plucked filter (bass lines)
};

/// One note: `hz` held for `length` seconds at `velocity` (0..1); the buffer includes the
/// release after it.
Buffer Note(Instrument instrument, double hz, double length, double velocity);

enum class Drum { Kick, Snare, Hat, OpenHat };
Buffer Hit(Drum drum, double velocity);

struct NoteEvent {
    double start;   // seconds
    double length;  // seconds held
    double midi;    // MIDI note number
    double velocity = 0.8;
};

/// Mixes every note of `notes` played on `instrument` into `out`.
void Play(Buffer& out, Instrument instrument, const std::vector<NoteEvent>& notes, double gain = 1);
/// Mixes `drum` at each of `times` (seconds) into `out`.
void Play(Buffer& out, Drum drum, const std::vector<double>& times, double velocity,
          double gain = 1);

}  // namespace synth
