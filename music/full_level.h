#pragma once
// The full level of the playback engine: plays an XM module as a full
// tracker of the format does, on the same loader, voices and mixer as the
// intro's level (music/engine.h). The loader installs advanceFullTick as a
// Song's tickHandler when the Song is loaded for PlayLevel::full.
//
// Everything here runs inside mixBlock, as the intro's level does.
#include <array>
#include <cstdint>

#include "music/engine.h"

struct Instrument;
struct Sample;
struct Song;
struct Voice;

// One instrument envelope's running state.
struct EnvelopeState {
    std::int32_t position; // in ticks since the note started
    std::int32_t value;    // 0..64, what the last tick gave
};

// One pattern channel on the full level; zeroed by resetFullLevel.
struct FullChannel {
    Voice* voice; // voice i or its partner i + 32
    const Instrument* instrument;
    const Sample* sample;
    std::uint8_t instrumentNumber; // 1-based, 0 none yet
    std::int32_t note;             // 0-based note + the sample's relative note
    std::int32_t finetune;
    std::int32_t period;      // what slides move
    std::int32_t portaTarget; // tone portamento's goal
    std::int32_t volume;      // 0..64
    std::int32_t pan;         // 0..255
    bool keyOn;
    std::int32_t fadeVolume; // 65,536 down to 0 after key-off
    EnvelopeState volumeEnvelope;
    EnvelopeState panningEnvelope;
    std::int32_t autoVibratoPosition;
    std::int32_t autoVibratoAmplitude; // depth x 256 once the sweep is done
    // This tick's offsets, recomputed every tick.
    std::int32_t periodDelta;
    std::int32_t volumeDelta;
    bool tremorMuted;
    bool volumeSet; // this tick set the volume (not only slid it)
    // Effect memories.
    std::uint8_t portaUpSpeed, portaDownSpeed, tonePortaSpeed;
    std::uint8_t vibratoSpeed, vibratoDepth, vibratoWaveform;
    std::int32_t vibratoPosition;
    std::uint8_t tremoloSpeed, tremoloDepth, tremoloWaveform;
    std::int32_t tremoloPosition;
    std::uint8_t volumeSlide, fineUp, fineDown, fineVolumeUp, fineVolumeDown, extraFineUp, extraFineDown;
    std::uint8_t globalSlide, panSlide, retrig, tremor, sampleOffset;
    std::int32_t retrigCounter;
    std::int32_t tremorCounter;
    bool glissando;
    bool glissed;           // a glide under glissando set the period: it sounds rounded to a semitone
    std::int32_t loopRow;   // E60's row
    std::int32_t loopCount; // E6x repetitions left
    // The row's cell kept for a delayed note (EDx).
    std::uint8_t delayedNote, delayedInstrument, delayedVolume;
};

struct FullLevelState {
    std::array<FullChannel, channelTableSize> channels{};
    std::int32_t rowDelay;  // EEx: extra rows' worth of ticks on this row
    std::int32_t jumpOrder; // Bxx on this row, -1 none
    std::int32_t targetRow; // the row Bxx, Dxx or an E6x jump on this row go to
    bool orderJump;         // Bxx or Dxx on this row: another order
    bool loopJump;          // an E6x jump on this row
    std::int32_t rowTick;   // tick within the row's current repetition
    bool rowRepeat;         // a repetition of the row by EEx (its notes not played again)
};

extern FullLevelState fullLevel;

// Channel i back to zero on voice i; the row flow cleared. playSong's reset.
void resetFullLevel(const Song& song);

// The full level's tick routine.
void advanceFullTick(Song& song);
