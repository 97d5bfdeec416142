#pragma once
// The module in memory and its XM loader.
//
// Offers: Song, Pattern, Note, Instrument, Sample, emptySample, loadSong,
// parseXm, freeSong, and why a load failed (LoadFailure, lastLoadFailure,
// describeLoadFailure). A Song is read through the stream table of
// music/stream.h (register stream operations before loading). Once loaded,
// patterns, instruments and samples are read-only; only the playback fields
// (globalVolume .. nextOrder), tickSamplesLeft and samplesPerTick change.
//
// Every record is zero-filled when made; a field the loader does not set is 0.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SongFile;

// What a loaded song is played as. The intro's level plays what the intro
// defines, exactly; the full level plays the module as a full tracker of
// the format does. The loader refuses on the intro's level what that level
// cannot play exactly (more than 16 samples an instrument, ADPCM samples).
enum class PlayLevel : std::uint8_t { intro, full };

// A module file starts with these 17 bytes.
inline constexpr char xmSignature[] = "Extended Module: ";
inline constexpr int xmSignatureBytes = 17;

// One unpacked pattern cell.
struct Note {
    std::uint8_t note;       // 0 none, 1..96 a note, 255 key off
    std::uint8_t instrument; // 0 none, 1..128
    std::uint8_t volume;     // the volume-column byte as stored
    std::uint8_t effect;
    std::uint8_t effectParam;
};

struct Pattern {
    std::int32_t rowCount;
    std::vector<Note> notes; // rowCount x channelCount cells, row-major
};

// Mono 16-bit PCM with a loop. data[loopStart + loopLength] is the guard
// frame the mixer's interpolation reads behind the loop end, and on the full
// level the frame after it a second one for its cubic; data[-2] and
// data[-1] are zero frames for a run that reads before a loop starting at 0.
// Before the loop's start the cubic reads the frame there, not the loop's
// last: the one frame of four it weighs least.
// data points into storage, so a loaded Sample stays where it is (never copied).
struct Sample {
    std::int16_t* data;       // length + 8 values (zeroed past the sample); null when length is 0
    std::uint32_t length;     // in frames
    std::uint32_t loopStart;  // in frames
    std::uint32_t loopLength; // in frames; without a loop: loopStart 0, loopLength = length
    std::uint8_t volume;      // 0..64
    std::int8_t finetune;
    std::int32_t panning;  // 0..255
    std::uint8_t bits;     // 8 or 16 while loading, 16 once loaded
    std::uint8_t loopMode; // 1 none, 2 forward, 4 ping-pong
    std::int8_t relativeNote;
    std::vector<std::int16_t> storage; // owns data: two zero frames, then the length + 8 values
};

// The sample every unused instrument slot refers to: no data, length 0,
// loop mode 0. The mixer drops it on its first run.
extern const Sample emptySample;

struct EnvelopePoint {
    std::uint16_t x;
    std::uint16_t y;
};

struct Instrument {
    std::int32_t sampleCount; // 0..16 on the intro's level, up to 255 on the full level
    // max(16, sampleCount) slots: the first sampleCount are owned, the rest &emptySample.
    std::vector<const Sample*> samples;
    std::array<std::uint8_t, 96> keymap; // sample slot for notes 1..96 (entry note - 1)
    std::array<EnvelopePoint, 12> volumeEnvelope;
    std::array<EnvelopePoint, 12> panningEnvelope;
    std::uint8_t volumePointCount;
    std::uint8_t panningPointCount;
    std::uint8_t volumeSustainPoint;
    std::uint8_t volumeLoopStart;
    std::uint8_t volumeLoopEnd;
    std::uint8_t panningSustainPoint;
    std::uint8_t panningLoopStart;
    std::uint8_t panningLoopEnd;
    std::uint8_t volumeEnvelopeFlags; // bit 0 on, 1 sustain, 2 loop; 0 with fewer than 2 points
    std::uint8_t panningEnvelopeFlags;
    std::uint8_t vibratoType;
    std::uint8_t vibratoSweep;
    std::uint8_t vibratoDepth;
    std::uint8_t vibratoRate;
    std::uint16_t fadeout;            // twice the stored value, in 16 bits
    std::vector<Sample> ownedSamples; // storage of the first sampleCount slots
};

struct Song;

// The playback engine's per-tick routine (advanceTick). mixBlock calls it
// with the Song whenever tickSamplesLeft has run down to 0, then mixes
// samplesPerTick frames (read after the call) before the next call.
using TickHandler = void (*)(Song& song);

struct Song {
    std::vector<Pattern> patterns;       // patternCount entries
    std::vector<Instrument> instruments; // instrumentCount entries; number n is entry n - 1
    std::int32_t tickSamplesLeft;        // frames to mix before the next tick (mixer)
    std::int32_t samplesPerTick;         // frames per tick (engine, from the BPM)
    std::int16_t songLength;             // entries of orders in use, 1..256
    std::int16_t restartPosition;
    std::int16_t channelCount;     // 1..32
    std::int32_t usedPatternCount; // 1 + highest pattern number in orders[0..songLength)
    std::int32_t patternCount;     // max(stored patterns, usedPatternCount)
    std::int16_t instrumentCount;
    std::uint16_t flags; // bit 0: linear frequency table, else Amiga periods
    std::int16_t defaultSpeed;
    std::int16_t defaultBpm;
    std::array<std::uint8_t, 256> orders;
    std::uint8_t defaultGlobalVolume; // always 64

    // Playback position: reset by playSong, advanced by the engine.
    std::int32_t globalVolume;
    std::int32_t tick;
    std::int32_t speed;
    std::int32_t bpm;
    std::int32_t row;
    std::int32_t order;
    std::int32_t nextRow;   // -1 = none
    std::int32_t nextOrder; // -1 = none

    TickHandler tickHandler;
    PlayLevel level;
};

// The rule a module broke, by which the loader turned it down. Beside the
// format's own rules these are the limits of this player, and the layouts it
// would otherwise misread (other versions, other pattern headers, packed samples).
enum class LoadError : std::uint8_t {
    none,
    notOpened,           // the stream operations did not open the name
    noSignature,         // the file does not start with "Extended Module: "
    unsupportedVersion,  // found: the version field; limit: 0x0104
    tooManyChannels,     // found: channels; limit: 32
    songTooLong,         // found: song length; limit: 256
    ordersNotStored,     // found: song length; limit: the orders the header holds
    tooManyInstruments,  // found: instruments; limit: 32767
    noTempo,             // found: the default BPM as stored (0, or 0x8000.. read as negative)
    truncated,           // pattern: the file ends before its header
    patternHeaderLength, // pattern; found: its header length; limit: the fields it must hold
    tooManySamples,      // instrument; found: its samples; limit: 16 (intro's level) or 255
    sampleTooLong,       // instrument, sample; found: frames; limit: the most frames
    packedSample,        // instrument, sample: stored as 4-bit ADPCM (intro's level only)
    tooLarge,            // found: bytes needed so far; limit: the most bytes a song may take
    outOfMemory,
};

struct LoadFailure {
    LoadError error;
    std::int32_t pattern;    // 0-based pattern number, where the rule concerns one
    std::int32_t instrument; // 1-based instrument number; 0 for none
    std::int32_t sample;     // 0-based sample of that instrument
    std::int64_t found;      // what the file holds
    std::int64_t limit;      // what this player takes
};

// Loads the module that the registered stream operations open under this
// name (the intro passes "XM") for the level given. Null when it does not
// open or is not a module this player can hold on that level; then nothing
// stays allocated, and lastLoadFailure says why.
Song* loadSong(const char* name, PlayLevel level = PlayLevel::intro);

// The most bytes a loaded song may take (patterns, instruments, samples);
// a module file larger than this cannot be one the loader accepts.
inline constexpr std::uint64_t maxSongBytes = std::uint64_t{256} << 20;

// Why the last loadSong returned null (error none after one that loaded).
LoadFailure lastLoadFailure();

// The failure as one line for the composer: the rule and where it is broken,
// e.g. "instrument 5 has 23 samples; this player plays at most 16".
std::string describeLoadFailure(const LoadFailure& failure);

// Fills a zeroed Song (its level set) from an open file; false on a format
// error (what was allocated so far stays in the Song for freeSong), with the
// reason in failure.
bool parseXm(Song& song, SongFile* file, LoadFailure& failure);

// Stops the Song's playback (waiting for a block being mixed) and releases
// it with everything it owns. False when given none.
bool freeSong(Song* song);
