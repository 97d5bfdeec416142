// Playback engine: rows, ticks and notes.
//
//   tempo          setBpm
//   tick routine   advanceTick and the row step
//   rows, ticks    processRow, processTick, the cell/instrument/sample lookup
//   periods        both period scales, amigaPeriod, frequencies
//   voices         resetChannelForSample, updateVoice and the partner voice
//
// The module is outside input: a missing pattern plays as 64 empty rows, a
// row past a pattern's end reads empty cells, and every table index is
// checked before it is used.

#include "music/engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "music/commands.h"
#include "music/mixer.h"
#include "music/ring.h"
#include "music/song.h"

std::array<Channel, channelTableSize> channels;

namespace {

constexpr std::uint8_t keyOffNote = 255;
constexpr int missingPatternRows = 64;
constexpr int voicePartnerDistance = 32;
constexpr std::int32_t minimumFrequency = 100;

// Constants the arithmetic uses at single precision, widened to double.
constexpr double bpmScale = 0.4f;                 // 0.4000000059604645
constexpr double millisecond = 0.001f;            // 0.0010000000474974513
constexpr double linearSemitoneUnit = 1.0f / 768; // k of the linear scale
constexpr double amigaSemitoneUnit = 1.0f / 12;
// The Amiga frequency's dividend; 8363 x 1712 would be 14,317,456.
constexpr std::int32_t amigaClock = 14317056;

// The linear scale: note 0's period, falling by 64 units a semitone, and C-4
// (note 48, period 4608) sounding at 8363 Hz.
constexpr std::int32_t linearPeriodOfNote0 = 7680;
constexpr std::int32_t linearUnitsPerSemitone = 64;
constexpr std::int32_t linearPeriodOfC4 = 4608;
constexpr double hzOfC4 = 8363.0;

// The Amiga scale: a period is 13.375 x 2^(k / 12), k semitones above the
// shortest one; note 0 lies 132 semitones (11 octaves) above it, and a
// finetune moves a period towards its neighbour a semitone above or below.
constexpr double amigaShortestPeriod = 13.375;
constexpr int amigaSemitonesOfNote0 = 132;
// A finetune is in 1/128ths of a semitone.
constexpr int finetuneSteps = 128;

// Full scale of each factor of a voice's volume.
constexpr std::int32_t fullEnvelopeVolume = 64;
constexpr std::int32_t fullFadeVolume = 65536;
// 2^35, twice the four factors' product at full scale (64 x 64 x 65,536 x 64
// = 2^34), so that full scale times 255 gives 127.
constexpr double voiceVolumeDivisor = 34359738368.0;

const Instrument emptyInstrument{};
const Note emptyNote{};

} // namespace

bool usesLinearPeriods(const Song& song)
{
    return (song.flags & 1) != 0;
}

// ---------------------------------------------------------------- tempo

void setBpm(Song& song, int bpm)
{
    song.bpm = bpm;
    double frames = 1000.0 / (bpm * bpmScale) * sound.outputRate * millisecond;
    // A tick of no frames would stall the mixer; a BPM of 0 divides by zero.
    if (!(frames >= 1.0)) {
        song.samplesPerTick = 1;
    } else if (frames >= double(std::numeric_limits<std::int32_t>::max())) {
        song.samplesPerTick = std::numeric_limits<std::int32_t>::max();
    } else {
        song.samplesPerTick = std::int32_t(frames);
    }
}

// ---------------------------------------------------------------- tick routine

const Pattern* patternAt(const Song& song, int order)
{
    if (order < 0 || order >= int(std::size(song.orders)))
        return nullptr;
    int number = song.orders[order];
    return number < song.patternCount ? &song.patterns[number] : nullptr;
}

int rowCountAt(const Song& song, int order)
{
    const Pattern* pattern = patternAt(song, order);
    return pattern ? pattern->rowCount : missingPatternRows;
}

namespace {

// Where the song goes after its last row: the next order, or the restart
// position once the order table runs out (order 0 if that lies outside it).
int orderAfter(const Song& song)
{
    if (song.order + 1 < song.songLength)
        return song.order + 1;
    if (song.restartPosition >= 0 && song.restartPosition < song.songLength)
        return song.restartPosition;
    return 0;
}

void startRow(Song& song)
{
    if (song.nextOrder >= 0)
        song.order = song.nextOrder;
    if (song.nextRow >= 0)
        song.row = song.nextRow;
    processRow(song);
    if (song.nextRow == -1) {
        song.nextRow = song.row + 1;
        if (song.nextRow >= rowCountAt(song, song.order)) {
            song.nextOrder = orderAfter(song);
            song.nextRow = 0;
        }
    }
}

} // namespace

void advanceTick(Song& song)
{
    if (song.tick == 0)
        startRow(song);
    else
        processTick(song);
    // Speed 0 makes every tick a row's first, as speed 1 does.
    song.tick += 1;
    if (song.tick >= song.speed)
        song.tick = 0;
}

// ---------------------------------------------------------------- rows and ticks

namespace {

const Note& cellAt(const Song& song, int channelIndex)
{
    const Pattern* pattern = patternAt(song, song.order);
    if (!pattern || song.row < 0 || song.row >= pattern->rowCount)
        return emptyNote;
    return pattern->notes[song.row * song.channelCount + channelIndex];
}

int playedChannelCount(const Song& song)
{
    return std::clamp<int>(song.channelCount, 0, channelTableSize);
}

struct Selection {
    const Instrument& instrument;
    const Sample& sample;
};

// The instrument and sample the channel's indices select as they stand.
Selection selectSample(const Song& song, const Channel& channel)
{
    if (channel.instrumentIndex >= song.instrumentCount)
        return {emptyInstrument, emptySample};
    const Instrument& instrument = song.instruments[channel.instrumentIndex];
    if (channel.noteIndex >= std::size(instrument.keymap))
        return {instrument, emptySample};
    std::uint8_t slot = instrument.keymap[channel.noteIndex];
    if (slot >= std::size(instrument.samples))
        return {instrument, emptySample};
    return {instrument, *instrument.samples[slot]};
}

std::int32_t notePeriod(const Song& song, int realNote, int finetune)
{
    if (usesLinearPeriods(song))
        return linearPeriodOfNote0 - linearUnitsPerSemitone * realNote - finetune / 2;
    return amigaPeriod(realNote, finetune);
}

void fadeOut(Channel& channel, const Instrument& instrument)
{
    channel.fadeVolume = std::max(channel.fadeVolume - std::int32_t(instrument.fadeout), 0);
}

void startChannelRow(Song& song, Channel& channel, const Note& cell)
{
    // Tone portamento keeps the channel's instrument, note and period.
    bool portamentoRow = cell.effect == effectTonePortamento || cell.effect == effectTonePortamentoVolumeSlide;
    bool hasNote = cell.note != 0 && cell.note != keyOffNote;
    if (cell.instrument != 0 && !portamentoRow)
        channel.instrumentIndex = std::uint8_t(cell.instrument - 1);
    if (hasNote && !portamentoRow)
        channel.noteIndex = std::uint8_t(cell.note - 1);
    auto [instrument, sample] = selectSample(song, channel);

    channel.updateFlags = 0;
    if (hasNote) {
        channel.realNote = std::uint8_t(cell.note + sample.relativeNote - 1);
        channel.notePeriod = notePeriod(song, channel.realNote, sample.finetune);
        if (!portamentoRow)
            channel.period = channel.notePeriod;
        channel.updateFlags = updateTrigger;
    }
    channel.periodDelta = 0;
    channel.updateFlags |= updateFrequency | updateVolume;

    if (cell.instrument != 0)
        resetChannelForSample(channel, sample);
    if (cell.volume != 0)
        applyVolumeColumn(channel, cell.volume);
    if (cell.note == keyOffNote || cell.effect == effectKeyOff)
        channel.keyOff = 1;
    if (channel.keyOff) {
        channel.envelopeVolume = 0;
        fadeOut(channel, instrument);
        channel.updateFlags |= updateVolume;
    }
    applyEffect(song, channel, cell.effect, cell.effectParam);
    updateVoice(channel, sample, song);
}

void continueChannelRow(Song& song, Channel& channel, const Note& cell)
{
    auto [instrument, sample] = selectSample(song, channel);
    channel.periodDelta = 0;
    channel.updateFlags = 0;
    if (channel.keyOff) {
        fadeOut(channel, instrument);
        channel.updateFlags = updateVolume;
    }
    if (cell.volume >= 0x60)
        continueVolumeColumn(channel, cell.volume);
    continueEffect(song, channel, sample, cell.effect, cell.effectParam);
    updateVoice(channel, sample, song);
}

} // namespace

void processRow(Song& song)
{
    song.nextRow = -1;
    song.nextOrder = -1;
    for (int c = 0; c < playedChannelCount(song); ++c)
        startChannelRow(song, channels[c], cellAt(song, c));
}

void processTick(Song& song)
{
    for (int c = 0; c < playedChannelCount(song); ++c)
        continueChannelRow(song, channels[c], cellAt(song, c));
}

// ---------------------------------------------------------------- periods

namespace {

// 13.375 x 2^(k/12): the Amiga period k semitones above the lowest one.
std::int32_t amigaBase(int k)
{
    return std::int32_t(amigaShortestPeriod * std::pow(2.0, k * amigaSemitoneUnit));
}

} // namespace

// Frequencies are truncated to whole Hz, kept below 256 x outputRate (the
// mixer's run arithmetic holds steps below 256) and at 100 Hz or more.
std::int64_t clampFrequency(double hz)
{
    double highest = 256.0 * sound.outputRate - 1;
    if (hz >= highest)
        return std::int64_t(highest);
    if (!(hz >= minimumFrequency))
        return minimumFrequency;
    return std::int64_t(hz);
}

namespace {

std::int64_t frequencyOf(const Song& song, const Channel& channel)
{
    if (usesLinearPeriods(song)) {
        // A positive periodDelta raises the pitch on this scale.
        int exponent = linearPeriodOfC4 - channel.period + channel.periodDelta;
        return clampFrequency(hzOfC4 * std::pow(2.0, exponent * linearSemitoneUnit));
    }
    // updateVoice never asks with a period sum of 0.
    return clampFrequency(amigaClock / (channel.period + channel.periodDelta));
}

} // namespace

std::int32_t amigaPeriod(int note, int finetune)
{
    std::int32_t base = amigaBase(amigaSemitonesOfNote0 - note);
    if (finetune < 0 && note != 0) {
        std::int32_t below = amigaBase(amigaSemitonesOfNote0 + 1 - note);
        return base - -finetune * (base - below) / finetuneSteps;
    }
    std::int32_t above = amigaBase(amigaSemitonesOfNote0 - 1 - note);
    return base - finetune * (base - above) / finetuneSteps;
}

// ---------------------------------------------------------------- voices

void resetChannelForSample(Channel& channel, const Sample& sample)
{
    channel.volume = sample.volume;
    channel.pan = sample.panning;
    channel.envelopeVolume = fullEnvelopeVolume;
    channel.keyOff = 0;
    channel.fadeVolume = fullFadeVolume;
    channel.vibPosition = 0;
    channel.updateFlags |= updateVolume | updatePan;
}

// A note starting while the voice still sounds moves to the partner voice;
// the old sound goes on where it was and ramps down to silence.
Voice* moveToPartnerVoice(Voice* voice)
{
    Voice& old = *voice;
    int partnerIndex =
        old.index < voicePartnerDistance ? old.index + voicePartnerDistance : old.index - voicePartnerDistance;
    Voice& partner = mixer.voices[partnerIndex];
    partner = old;
    partner.index = partnerIndex;
    old.volume = 0;
    old.leftVolume = 0;
    old.rightVolume = 0;
    return &partner;
}

// Pan 0 is hard left and 255 hard right, as trackers write it; the centre
// 128 gives the right side the larger share where the two differ.
void setLevels(Voice& voice)
{
    voice.leftVolume = voice.volume * (255 - voice.pan) / 255;
    voice.rightVolume = voice.volume * voice.pan / 255;
}

// The step is floor(hz x 2^32 / outputRate) in 32.32, computed exactly.
void setStep(Voice& voice, std::int64_t hz)
{
    std::uint64_t rate = std::uint64_t(sound.outputRate);
    std::uint64_t whole = std::uint64_t(hz) / rate;
    std::uint64_t rest = std::uint64_t(hz) % rate;
    std::uint64_t step = (whole << 32) + (rest << 32) / rate;
    voice.increment = std::int32_t(step >> 32);
    voice.incrementFraction = std::uint32_t(step);
}

namespace {

void triggerVoice(Channel& channel, const Sample& sample)
{
    if (channel.voice->sample)
        channel.voice = moveToPartnerVoice(channel.voice);
    Voice& voice = *channel.voice;
    voice.sample = &sample;
    voice.position = 0;
    voice.positionFraction = 0;
    voice.direction = 1;
    voice.rampLeft = 0;
    voice.rampRight = 0;
    voice.rampFramesLeft = 0;
}

// volume x envelope x fade x global x 255 / 2^35; exact in double, 127 at full scale.
std::int32_t voiceVolume(const Channel& channel, const Song& song)
{
    double product = double(channel.volume) * channel.envelopeVolume * channel.fadeVolume * song.globalVolume * 255.0;
    return std::int32_t(product / voiceVolumeDivisor);
}

} // namespace

void updateVoice(Channel& channel, const Sample& sample, const Song& song)
{
    if (channel.period + channel.periodDelta == 0)
        channel.updateFlags &= ~updateFrequency;
    if (channel.updateFlags & updateTrigger)
        triggerVoice(channel, sample);
    Voice& voice = *channel.voice;
    if (channel.updateFlags & updateVolume) {
        voice.volume = voiceVolume(channel, song);
        setLevels(voice);
    }
    if (channel.updateFlags & updatePan) {
        voice.pan = std::clamp(channel.pan, 0, 255);
        setLevels(voice);
    }
    if (channel.updateFlags & updateFrequency)
        setStep(voice, frequencyOf(song, channel));
}
