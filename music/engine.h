#pragma once
// The playback engine: turns the loaded Song into settings of the mixer's
// voices, one tick at a time. It has no clock of its own: mixBlock calls the
// Song's tickHandler (advanceTick) whenever tickSamplesLeft runs out.
//
// Everything here runs inside mixBlock (on the mixing thread, or on the thread
// priming the ring in playSong) and takes no lock.

#include <array>
#include <cstdint>

struct Pattern;
struct Song;
struct Sample;
struct Voice;

// What updateVoice pushes into the channel's voice; set afresh on every tick.
enum UpdateFlag : std::uint8_t {
    updateFrequency = 1,
    updateVolume = 2,
    updatePan = 4,
    updateTrigger = 8,
};

// One pattern channel. Zeroed by playSong, which gives channel i voices[i];
// a zeroed channel stays silent until a cell with an instrument resets it.
struct Channel {
    std::uint8_t noteIndex;      // last note given, 0-based; index into the keymap
    std::uint8_t updateFlags;    // UpdateFlag bits for updateVoice
    Voice* voice;                // voice i or its partner i + 32
    std::int32_t period;         // current period; what slides move
    std::int32_t volume;         // note volume 0..64 (effect C stores up to 255)
    std::int32_t pan;            // 0..255 nominally; pan slides drift past it
    std::int32_t periodDelta;    // this tick's vibrato or arpeggio offset
    std::int32_t envelopeVolume; // 64 after an instrument reset, 0 after key-off
    std::int32_t fadeVolume;     // 65,536 after a reset, falls by fadeout after key-off
    std::uint8_t keyOff;
    std::uint8_t instrumentIndex; // last instrument given, 0-based
    std::uint8_t realNote;        // note + the sample's relativeNote, 0-based, 8 bits
    std::int32_t notePeriod;      // period of the last note given; tone portamento's target
    std::uint8_t portaUpSpeed;    // memory of effect 1
    std::uint8_t volumeSlide;     // memory of effects 6 and A
    std::int32_t portaTarget;
    std::uint8_t portaSpeed; // memory of effect 3 and volume column Fy
    std::int8_t vibPosition; // vibrato phase -32..31
    std::uint8_t vibSpeed;   // memory of effect 4 and volume column Ay
    std::uint8_t vibDepth;   // memory of effect 4 and volume column By
};

// Channel i plays on voice i or on voice i + 32, so a song has at most 32 channels.
inline constexpr int channelTableSize = 32;
extern std::array<Channel, channelTableSize> channels;

// Stores bpm and sets samplesPerTick from it and outputRate (at least 1 frame).
void setBpm(Song& song, int bpm);

// The tick routine the loader installs as the Song's tickHandler.
void advanceTick(Song& song);

// The first tick of a row, and every later tick of it; called by advanceTick.
void processRow(Song& song);
void processTick(Song& song);

// The instrument reset: the sample's default volume and pan, envelope and
// fade at full, key-off and vibrato phase cleared.
void resetChannelForSample(Channel& channel, const Sample& sample);

// Pushes what the channel's updateFlags name into its voice; a trigger while
// the voice still sounds moves the note to the partner voice.
void updateVoice(Channel& channel, const Sample& sample, const Song& song);

// Voice steps shared with the full level (music/full_level.cpp).
// A sounding voice's partner takes over its sound, which ramps down there;
// the partner is returned for the new note.
Voice* moveToPartnerVoice(Voice* voice);
// leftVolume and rightVolume from volume and pan.
void setLevels(Voice& voice);
// The 32.32 step of a frequency at outputRate.
void setStep(Voice& voice, std::int64_t hz);
// A frequency made playable: whole Hz, at least 100, below 256 x outputRate.
std::int64_t clampFrequency(double hz);

// The pattern an order plays, or none where the order or its pattern
// number lies outside the song; and its row count (64 rows of silence for
// a missing pattern).
const Pattern* patternAt(const Song& song, int order);
int rowCountAt(const Song& song, int order);

// Period of a 0-based note on the Amiga scale with a signed finetune; note
// may exceed 255 (an arpeggio above the top note), giving ever smaller periods.
std::int32_t amigaPeriod(int note, int finetune);
