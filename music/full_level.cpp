// The full level: rows and ticks, notes and instruments, envelopes and
// every effect of the XM format.
//
//   row flow       advanceFullTick, the row step and Bxx, Dxx, E6x, EEx
//   notes          note, instrument and key-off rules of a cell
//   instrument     envelopes, fadeout, auto-vibrato
//   effects        the first tick of a row, and every later tick
//   voices         period, volume and pan pushed into the voice
//
// The behaviour follows the format's public documents (the format
// description of 1994 with its corrections, and the later, fuller write-up
// of the format's effects); where they are silent it follows what the
// format's reference tracker does, each such case marked "quirk" below.

#include "music/full_level.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <numbers>

#include "music/commands.h"
#include "music/mixer.h"
#include "music/ring.h"
#include "music/song.h"
#include "music/voice.h"

FullLevelState fullLevel;

namespace {

constexpr std::uint8_t keyOffNote = 255;
constexpr int fullVolume = 64;
constexpr std::int32_t fullFade = 65536;
// volume x envelope x fade x global x 255 / 2^35: 127 at full scale, as on the intro's level.
constexpr double voiceVolumeDivisor = 34359738368.0;
// Slides keep the period inside what the period scales hold.
constexpr int lowestPeriod = 1;
constexpr int highestPeriod = 32000;
// The highest note a period is computed for (B-9).
constexpr int highestNote = 119;
constexpr double amigaClock = 8363.0 * 1712.0;

const Note emptyNote{};

int high(std::uint8_t v)
{
    return v >> 4;
}

int low(std::uint8_t v)
{
    return v & 15;
}

bool linear(const Song& song)
{
    return usesLinearPeriods(song);
}

std::int32_t periodOf(const Song& song, int note, int finetune)
{
    if (linear(song))
        return 7680 - note * 64 - finetune / 2;
    return amigaPeriod(note, finetune);
}

// ---------------------------------------------------------------- row flow

const Note& cellAt(const Song& song, int channel)
{
    const Pattern* pattern = patternAt(song, song.order);
    if (!pattern || song.row < 0 || song.row >= pattern->rowCount)
        return emptyNote;
    return pattern->notes[std::size_t(song.row) * song.channelCount + channel];
}

int channelCount(const Song& song)
{
    return std::clamp<int>(song.channelCount, 0, channelTableSize);
}

int orderAfter(const Song& song, int order)
{
    if (order + 1 < song.songLength)
        return order + 1;
    if (song.restartPosition >= 0 && song.restartPosition < song.songLength)
        return song.restartPosition;
    return 0;
}

// Where the row after this one is. Quirk (reference tracker, heard against
// the yardstick): the row's commands share one target row, set in channel
// order: Bxx sets row 0, Dxx its row, an E6x jump the loop's start; Bxx or
// Dxx anywhere on the row move to another order (B's, or the next), an E6x
// jump alone stays in the pattern. So Dxx beside E6x leaves the pattern at
// the loop's start row, and the loop goes on the next time round. A row
// past the target pattern's end is row 0; Bxx past the song's end goes to
// order 0.
void planNextRow(Song& song)
{
    if (fullLevel.orderJump) {
        int order = fullLevel.jumpOrder >= 0 ? fullLevel.jumpOrder : orderAfter(song, song.order);
        if (order >= song.songLength)
            order = 0;
        int row = fullLevel.targetRow;
        if (row >= rowCountAt(song, order))
            row = 0;
        song.nextOrder = order;
        song.nextRow = row;
        return;
    }
    if (fullLevel.loopJump) {
        song.nextRow = fullLevel.targetRow;
        return;
    }
    song.nextRow = song.row + 1;
    if (song.nextRow >= rowCountAt(song, song.order)) {
        song.nextOrder = orderAfter(song, song.order);
        song.nextRow = 0;
    }
}

// ---------------------------------------------------------------- voices

void stopVoice(FullChannel& ch)
{
    if (ch.voice->sample)
        ch.voice = moveToPartnerVoice(ch.voice);
    ch.voice->sample = nullptr;
}

// Quirk (reference tracker, heard against the yardstick): a sample offset
// at or past the sample's end stops the note, and for a looped sample its
// end is the loop's.
void startSample(FullChannel& ch, std::uint32_t offset)
{
    if (ch.voice->sample)
        ch.voice = moveToPartnerVoice(ch.voice);
    Voice& voice = *ch.voice;
    const std::uint32_t end = ch.sample ? ch.sample->loopStart + ch.sample->loopLength : 0;
    if (!ch.sample || ch.sample->length == 0 || offset >= end) {
        voice.sample = nullptr;
        return;
    }
    voice.sample = ch.sample;
    voice.position = offset;
    voice.positionFraction = 0;
    voice.direction = 1;
    voice.rampLeft = 0;
    voice.rampRight = 0;
    voice.rampFramesLeft = 0;
    voice.attack = true;
}

// ---------------------------------------------------------------- instrument

int envelopeValue(const std::array<EnvelopePoint, 12>& points, int count, int position)
{
    count = std::clamp(count, 1, 12);
    if (position <= points[0].x)
        return points[0].y;
    for (int i = 0; i + 1 < count; ++i) {
        const EnvelopePoint& a = points[i];
        const EnvelopePoint& b = points[i + 1];
        if (position < b.x) {
            int span = b.x - a.x;
            return span > 0 ? a.y + (b.y - a.y) * (position - a.x) / span : b.y;
        }
    }
    return points[count - 1].y;
}

// The value at the envelope's position, then the position one tick on:
// held at the sustain point while the key is down, and from the loop's end
// back to its start.
void stepEnvelope(EnvelopeState& state, const std::array<EnvelopePoint, 12>& points, int count, std::uint8_t flags,
                  int sustain, int loopStart, int loopEnd, bool keyOn)
{
    int last = std::clamp(count, 1, 12) - 1;
    state.value = std::clamp(envelopeValue(points, count, state.position), 0, 64);
    if ((flags & 2) && keyOn && state.position == points[std::min(sustain, last)].x)
        return;
    state.position += 1;
    // Quirk (reference tracker, heard against the yardstick): a loop ending
    // at the sustain point loops while the key is down; once released the
    // envelope goes on past it.
    bool released = (flags & 2) && !keyOn && sustain == loopEnd;
    if ((flags & 4) && !released && state.position >= points[std::min(loopEnd, last)].x)
        state.position = points[std::min(loopStart, last)].x;
}

void stepInstrument(FullChannel& ch)
{
    const Instrument* ins = ch.instrument;
    if (!ins)
        return;
    if (ins->volumeEnvelopeFlags & 1)
        stepEnvelope(ch.volumeEnvelope, ins->volumeEnvelope, ins->volumePointCount, ins->volumeEnvelopeFlags,
                     ins->volumeSustainPoint, ins->volumeLoopStart, ins->volumeLoopEnd, ch.keyOn);
    if (ins->panningEnvelopeFlags & 1)
        stepEnvelope(ch.panningEnvelope, ins->panningEnvelope, ins->panningPointCount, ins->panningEnvelopeFlags,
                     ins->panningSustainPoint, ins->panningLoopStart, ins->panningLoopEnd, ch.keyOn);
    if (!ch.keyOn)
        ch.fadeVolume = std::max(ch.fadeVolume - std::int32_t(ins->fadeout), 0);
    if (ins->vibratoDepth != 0) {
        // The sweep raises the depth from 0 over vibratoSweep ticks while the key is down.
        int full = ins->vibratoDepth << 8;
        if (ins->vibratoSweep == 0)
            ch.autoVibratoAmplitude = full;
        else if (ch.keyOn)
            ch.autoVibratoAmplitude = std::min(ch.autoVibratoAmplitude + full / ins->vibratoSweep, full);
        // Quirk (reference tracker, heard against the yardstick): the phase
        // moves before it is read, and the first half raises the pitch.
        ch.autoVibratoPosition = (ch.autoVibratoPosition + ins->vibratoRate) & 255;
        int position = ch.autoVibratoPosition;
        int wave = 0; // -64..64, positive raising the pitch
        switch (ins->vibratoType & 3) {
        case 0:
            wave = int(std::lround(64 * std::sin(position * (2 * std::numbers::pi / 256))));
            break;
        case 1:
            wave = position < 128 ? 64 : -64;
            break;
        case 2: // the pitch ramps down, jumping up at half way
            wave = position < 128 ? -position / 2 : 128 - position / 2;
            break;
        default: // the pitch ramps up, jumping down just after half way
            wave = position <= 128 ? position / 2 : position / 2 - 128;
            break;
        }
        ch.periodDelta -= (wave * ch.autoVibratoAmplitude) >> 14;
    }
}

void resetInstrumentState(FullChannel& ch)
{
    if (ch.sample) {
        ch.volume = ch.sample->volume;
        ch.pan = ch.sample->panning;
    }
    ch.volumeSet = true;
    ch.keyOn = true;
    ch.fadeVolume = fullFade;
    ch.volumeEnvelope = {};
    ch.panningEnvelope = {};
    ch.autoVibratoPosition = 0;
    ch.autoVibratoAmplitude = 0;
    ch.retrigCounter = 0;
    ch.tremorCounter = 0;
}

// Key-off releases the sustain and starts the fadeout. Quirk (documented in
// the effect notes): without a volume envelope it silences the note at once.
void keyOff(FullChannel& ch)
{
    ch.keyOn = false;
    if (!ch.instrument || !(ch.instrument->volumeEnvelopeFlags & 1))
        ch.volume = 0;
}

// ---------------------------------------------------------------- notes

// The sample the instrument maps the 0-based cell note to.
const Sample* sampleFor(const Instrument* ins, int note)
{
    if (!ins || note < 0 || note >= int(std::size(ins->keymap)))
        return nullptr;
    std::uint8_t slot = ins->keymap[note];
    if (slot >= ins->samples.size())
        return nullptr;
    const Sample* s = ins->samples[slot];
    return s->length ? s : nullptr;
}

bool isTonePortamento(const Note& cell)
{
    return cell.effect == 0x3 || cell.effect == 0x5 || cell.volume >= 0xF0;
}

// The note, instrument and volume column of a cell, on the tick it plays
// (tick 0, or EDx's tick).
void playCell(const Song& song, FullChannel& ch, const Note& cell, std::uint8_t note, std::uint8_t instrument,
              std::uint8_t volume)
{
    bool porta = isTonePortamento(cell);
    // An instrument number without samples or beyond the song silences the
    // channel's next notes (reference tracker).
    if (instrument != 0) {
        ch.instrumentNumber = instrument;
        ch.instrument = instrument <= song.instrumentCount ? &song.instruments[instrument - 1] : nullptr;
    }
    if (note == keyOffNote) {
        keyOff(ch);
    } else if (note >= 1 && note <= 96) {
        const Sample* sample = sampleFor(ch.instrument, note - 1);
        if (porta && ch.voice->sample && ch.sample) {
            // Tone portamento: the goal is the note on the sample now sounding.
            int target = std::clamp(note - 1 + ch.sample->relativeNote, 0, highestNote);
            ch.portaTarget = periodOf(song, target, ch.finetune);
        } else if (!sample) {
            ch.sample = nullptr;
            stopVoice(ch);
        } else {
            int real = note - 1 + sample->relativeNote;
            if (real >= 0 && real <= highestNote) {
                ch.sample = sample;
                ch.note = real;
                ch.finetune = sample->finetune;
                // E5x sets the finetune of the note on its row.
                if (cell.effect == 0xE && high(cell.effectParam) == 0x5)
                    ch.finetune = (low(cell.effectParam) - 8) * 16;
                ch.period = periodOf(song, real, ch.finetune);
                ch.portaTarget = ch.period;
                ch.glissed = false;
                std::uint32_t offset = 0;
                if (cell.effect == 0x9) {
                    if (cell.effectParam)
                        ch.sampleOffset = cell.effectParam;
                    offset = std::uint32_t(ch.sampleOffset) * 256;
                }
                startSample(ch, offset);
                if (!(ch.vibratoWaveform & 4))
                    ch.vibratoPosition = 0;
                if (!(ch.tremoloWaveform & 4))
                    ch.tremoloPosition = 0;
                ch.retrigCounter = 0;
            }
        }
    }
    // Quirk (reference tracker, heard against the yardstick): an instrument
    // resets volume, panning, envelopes and fadeout whether or not a note
    // comes with it; a note alone restarts the sample and keeps them (after
    // a key-off it stays released); beside a key-off it resets only the
    // volume and panning, the note staying released.
    if (instrument != 0 && note != keyOffNote) {
        resetInstrumentState(ch);
    } else if (instrument != 0 && ch.sample) {
        ch.volume = ch.sample->volume;
        ch.pan = ch.sample->panning;
        ch.volumeSet = true;
    }
    if (volume >= 0x10 && volume <= 0x50) {
        ch.volume = volume - 0x10;
        ch.volumeSet = true;
    } else if (high(volume) == 0xC)
        ch.pan = low(volume) * 16;
}

// ---------------------------------------------------------------- effects

int waveform(int type, int position)
{
    // position 0..63 over a period.
    switch (type & 3) {
    case 0: {
        int m = vibratoSine[position & 31];
        return position & 32 ? -m : m;
    }
    case 1: {
        // Ramp down in pitch: from 0 the period rises, and at half way
        // jumps to its lowest (heard against the yardstick).
        int q = position & 63;
        return (q < 32 ? q : q - 64) * 8;
    }
    default: // square (3, random, plays as square)
        return position & 32 ? -255 : 255;
    }
}

void slideVolume(FullChannel& ch, std::uint8_t param)
{
    if (high(param))
        ch.volume = std::min(ch.volume + high(param), fullVolume);
    else
        ch.volume = std::max(ch.volume - low(param), 0);
}

void slidePeriod(FullChannel& ch, int delta)
{
    ch.glissed = false;
    ch.period = std::clamp(ch.period + delta, lowestPeriod, highestPeriod);
}

// Glissando (E31) rounds what sounds to the nearest semitone.
void tonePortamento(FullChannel& ch)
{
    int step = 4 * ch.tonePortaSpeed;
    if (ch.period < ch.portaTarget)
        ch.period = std::min(ch.period + step, ch.portaTarget);
    else if (ch.period > ch.portaTarget)
        ch.period = std::max(ch.period - step, ch.portaTarget);
    // Glissando: what sounds is the nearest semitone, and stays so after
    // the glide until the pitch is moved otherwise (heard against the
    // yardstick).
    ch.glissed = ch.glissando;
}

// The period of the semitone nearest to period, on the channel's finetune.
std::int32_t nearestSemitone(const Song& song, const FullChannel& ch, std::int32_t period)
{
    if (linear(song))
        return (period - ch.finetune / 2 + 32) / 64 * 64 + ch.finetune / 2;
    std::int32_t best = period;
    std::int32_t distance = INT32_MAX;
    for (int note = 0; note <= highestNote; ++note) {
        std::int32_t p = periodOf(song, note, ch.finetune);
        if (std::abs(p - period) < distance) {
            distance = std::abs(p - period);
            best = p;
        }
    }
    return best;
}

void vibrato(FullChannel& ch)
{
    int delta = (waveform(ch.vibratoWaveform, ch.vibratoPosition >> 2) * ch.vibratoDepth) >> 5;
    ch.periodDelta += delta;
    ch.vibratoPosition = (ch.vibratoPosition + 4 * ch.vibratoSpeed) & 255;
}

// The tremolo's offset where its phase stands. Quirk (reference tracker,
// heard against the yardstick): its ramp rises over the first half and,
// unlike the vibrato's, falls from 0 over the second.
void setTremoloOffset(FullChannel& ch)
{
    int q = (ch.tremoloPosition >> 2) & 63;
    int wave = (ch.tremoloWaveform & 3) == 1 ? (q < 32 ? q * 8 : -(q - 32) * 8) : waveform(ch.tremoloWaveform, q);
    int delta = (wave * ch.tremoloDepth) >> 6;
    ch.volumeDelta = std::clamp(ch.volume + delta, 0, fullVolume) - ch.volume;
}

void tremolo(FullChannel& ch)
{
    setTremoloOffset(ch);
    ch.tremoloPosition = (ch.tremoloPosition + 4 * ch.tremoloSpeed) & 255;
}

void remember(std::uint8_t& memory, std::uint8_t param)
{
    if (param)
        memory = param;
}

void retrigger(FullChannel& ch)
{
    if (ch.sample)
        startSample(ch, 0);
}

// Rxy's volume change by x.
void retrigVolume(FullChannel& ch, int x)
{
    static constexpr int change[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};
    int v = ch.volume;
    if (x == 6)
        v = v * 2 / 3;
    else if (x == 7)
        v /= 2;
    else if (x == 14)
        v = v * 3 / 2;
    else if (x == 15)
        v *= 2;
    else
        v += change[x];
    ch.volume = std::clamp(v, 0, fullVolume);
}

// Rxy's tick. Quirk (reference tracker, heard against the yardstick; the
// format's documents say only "every y ticks"): the counter runs on the
// row's first tick too, from the note's start, so R02 at speed 4
// retriggers on ticks 1 and 3.
void stepMultiRetrig(FullChannel& ch)
{
    if (low(ch.retrig) && ++ch.retrigCounter >= low(ch.retrig)) {
        ch.retrigCounter = 0;
        retrigVolume(ch, high(ch.retrig));
        retrigger(ch);
    }
}

// The effect column on the row's first tick (and on each repetition's first
// tick under EEx, quirk: the fine slides apply again there).
void firstTickEffect(Song& song, FullChannel& ch, const Note& cell)
{
    std::uint8_t p = cell.effectParam;
    switch (cell.effect) {
    case 0x1:
        remember(ch.portaUpSpeed, p);
        break;
    case 0x2:
        remember(ch.portaDownSpeed, p);
        break;
    case 0x3:
        remember(ch.tonePortaSpeed, p);
        break;
    case 0x4:
        if (high(p))
            ch.vibratoSpeed = std::uint8_t(high(p));
        if (low(p))
            ch.vibratoDepth = std::uint8_t(low(p));
        break;
    case 0x5:
    case 0x6:
    case 0xA:
        remember(ch.volumeSlide, p);
        break;
    case 0x7:
        if (high(p))
            ch.tremoloSpeed = std::uint8_t(high(p));
        if (low(p))
            ch.tremoloDepth = std::uint8_t(low(p));
        break;
    case 0x8:
        ch.pan = p;
        break;
    case 0xB:
        if (!fullLevel.rowRepeat) {
            fullLevel.jumpOrder = p;
            fullLevel.targetRow = 0;
            fullLevel.orderJump = true;
        }
        break;
    case 0xC:
        ch.volume = std::min<int>(p, fullVolume);
        ch.volumeSet = true;
        break;
    case 0xD:
        // The digits are decimal (the format description).
        if (!fullLevel.rowRepeat) {
            fullLevel.targetRow = high(p) * 10 + low(p);
            fullLevel.orderJump = true;
        }
        break;
    case 0xE:
        switch (high(p)) {
        case 0x1:
            remember(ch.fineUp, std::uint8_t(low(p)));
            slidePeriod(ch, -4 * ch.fineUp);
            break;
        case 0x2:
            remember(ch.fineDown, std::uint8_t(low(p)));
            slidePeriod(ch, 4 * ch.fineDown);
            break;
        case 0x3:
            ch.glissando = low(p) != 0;
            break;
        case 0x4:
            ch.vibratoWaveform = std::uint8_t(low(p));
            break;
        case 0x6:
            if (fullLevel.rowRepeat)
                break;
            if (low(p) == 0) {
                ch.loopRow = song.row;
            } else if (ch.loopCount == 0) {
                ch.loopCount = low(p);
                fullLevel.targetRow = ch.loopRow;
                fullLevel.loopJump = true;
            } else if (--ch.loopCount > 0) {
                fullLevel.targetRow = ch.loopRow;
                fullLevel.loopJump = true;
            }
            break;
        case 0x7:
            ch.tremoloWaveform = std::uint8_t(low(p));
            break;
        case 0xA:
            remember(ch.fineVolumeUp, std::uint8_t(low(p)));
            ch.volume = std::min(ch.volume + ch.fineVolumeUp, fullVolume);
            break;
        case 0xB:
            remember(ch.fineVolumeDown, std::uint8_t(low(p)));
            ch.volume = std::max(ch.volume - ch.fineVolumeDown, 0);
            break;
        case 0xC:
            if (low(p) == 0)
                ch.volume = 0;
            break;
        case 0xE:
            if (!fullLevel.rowRepeat)
                fullLevel.rowDelay = low(p);
            break;
        default:
            break;
        }
        break;
    case 0xF:
        // F00 does nothing (reference tracker).
        if (p >= 32)
            setBpm(song, p);
        else if (p > 0)
            song.speed = p;
        break;
    case 0x10: // G
        song.globalVolume = std::min<int>(p, fullVolume);
        break;
    case 0x11: // H
        remember(ch.globalSlide, p);
        break;
    case 0x14: // K
        if (p == 0)
            keyOff(ch);
        break;
    case 0x15: // L
        ch.volumeEnvelope.position = p;
        ch.panningEnvelope.position = p;
        break;
    case 0x19: // P
        remember(ch.panSlide, p);
        break;
    case 0x1B: // R
        // Quirk (reference tracker, heard against the yardstick): y is
        // remembered, x is taken as written (R02 after RF3 changes no volume).
        if (p)
            ch.retrig = std::uint8_t((p & 0xF0) | (low(p) ? low(p) : low(ch.retrig)));
        stepMultiRetrig(ch);
        break;
    case 0x1D: // T
        remember(ch.tremor, p);
        break;
    case 0x21: // X
        if (high(p) == 1) {
            remember(ch.extraFineUp, std::uint8_t(low(p)));
            slidePeriod(ch, -ch.extraFineUp);
        } else if (high(p) == 2) {
            remember(ch.extraFineDown, std::uint8_t(low(p)));
            slidePeriod(ch, ch.extraFineDown);
        }
        break;
    default:
        break;
    }
}

// The effect column on every tick after the first; tick counts from the
// row's (or its repetition's) first tick.
void laterTickEffect(Song& song, FullChannel& ch, const Note& cell, int tick)
{
    std::uint8_t p = cell.effectParam;
    switch (cell.effect) {
    case 0x0:
        if (p) {
            // Quirk (reference tracker, heard against the yardstick): the
            // step follows the ticks left in the row, (speed - tick) mod 3:
            // 0 the note, 1 +x, 2 +y; at speed 6 the note, +y, +x.
            int phase = (std::max(song.speed, 1) - tick) % 3;
            int step = phase == 1 ? high(p) : phase == 2 ? low(p) : 0;
            if (linear(song))
                ch.periodDelta -= 64 * step;
            else
                ch.periodDelta +=
                    amigaPeriod(std::min(ch.note + step, highestNote), ch.finetune) - amigaPeriod(ch.note, ch.finetune);
        }
        break;
    case 0x1:
        slidePeriod(ch, -4 * ch.portaUpSpeed);
        break;
    case 0x2:
        slidePeriod(ch, 4 * ch.portaDownSpeed);
        break;
    case 0x3:
        tonePortamento(ch);
        break;
    case 0x4:
        vibrato(ch);
        break;
    case 0x5:
        tonePortamento(ch);
        slideVolume(ch, ch.volumeSlide);
        break;
    case 0x6:
        vibrato(ch);
        slideVolume(ch, ch.volumeSlide);
        break;
    case 0x7:
        tremolo(ch);
        break;
    case 0xA:
        slideVolume(ch, ch.volumeSlide);
        break;
    case 0xE:
        switch (high(p)) {
        case 0x9:
            if (low(p) && tick % low(p) == 0)
                retrigger(ch);
            break;
        case 0xC:
            if (tick == low(p))
                ch.volume = 0;
            break;
        case 0xD:
            if (tick == low(p)) {
                playCell(song, ch, cell, ch.delayedNote, ch.delayedInstrument, ch.delayedVolume);
                // A delayed note without instrument still starts its sample.
            }
            break;
        default:
            break;
        }
        break;
    case 0x11:
        if (high(ch.globalSlide))
            song.globalVolume = std::min(song.globalVolume + high(ch.globalSlide), fullVolume);
        else
            song.globalVolume = std::max(song.globalVolume - low(ch.globalSlide), 0);
        break;
    case 0x14:
        if (tick == p)
            keyOff(ch);
        break;
    case 0x19:
        if (high(ch.panSlide))
            ch.pan = std::min(ch.pan + high(ch.panSlide), 255);
        else
            ch.pan = std::max(ch.pan - low(ch.panSlide), 0);
        break;
    case 0x1B:
        stepMultiRetrig(ch);
        break;
    default:
        break;
    }
}

// Tremor: on for x + 1 later ticks, off for y + 1; a row's first tick keeps
// the state. Quirk (reference tracker, heard against the yardstick): a note
// left in the off state stays silent after the tremor ends, until its
// volume is set again.
void stepTremor(FullChannel& ch, const Note& cell)
{
    if (cell.effect != 0x1D)
        return;
    int on = high(ch.tremor) + 1;
    int off = low(ch.tremor) + 1;
    ch.tremorMuted = ch.tremorCounter % (on + off) >= on;
    ch.tremorCounter += 1;
}

// Volume column after its first tick: 6x, 7x slide, Bx vibrato, Dx, Ex pan
// slide, Fx tone portamento. 8x, 9x (fine), Ax, Cx act on the first tick.
void volumeColumnFirstTick(FullChannel& ch, std::uint8_t v)
{
    switch (high(v)) {
    case 0x8:
        ch.volume = std::max(ch.volume - low(v), 0);
        break;
    case 0x9:
        ch.volume = std::min(ch.volume + low(v), fullVolume);
        break;
    case 0xA:
        if (low(v))
            ch.vibratoSpeed = std::uint8_t(low(v));
        break;
    case 0xB:
        if (low(v))
            ch.vibratoDepth = std::uint8_t(low(v));
        break;
    case 0xF:
        if (low(v))
            ch.tonePortaSpeed = std::uint8_t(low(v) << 4);
        break;
    default:
        break;
    }
}

void volumeColumnLaterTick(FullChannel& ch, std::uint8_t v)
{
    switch (high(v)) {
    case 0x6:
        ch.volume = std::max(ch.volume - low(v), 0);
        break;
    case 0x7:
        ch.volume = std::min(ch.volume + low(v), fullVolume);
        break;
    case 0xB:
        vibrato(ch);
        break;
    case 0xD:
        ch.pan = std::max(ch.pan - low(v), 0);
        break;
    case 0xE:
        ch.pan = std::min(ch.pan + low(v), 255);
        break;
    case 0xF:
        tonePortamento(ch);
        break;
    default:
        break;
    }
}

bool isNoteDelay(const Note& cell)
{
    return cell.effect == 0xE && high(cell.effectParam) == 0xD && low(cell.effectParam) != 0;
}

// ---------------------------------------------------------------- output

void updateVoice(const Song& song, FullChannel& ch)
{
    Voice& voice = *ch.voice;
    if (!voice.sample)
        return;
    int envelope = ch.instrument && (ch.instrument->volumeEnvelopeFlags & 1) ? ch.volumeEnvelope.value : 64;
    int volume = ch.tremorMuted ? 0 : std::clamp(ch.volume + ch.volumeDelta, 0, fullVolume);
    double product = double(volume) * envelope * ch.fadeVolume * std::clamp(song.globalVolume, 0, 64) * 255.0;
    voice.volume = std::int32_t(product / voiceVolumeDivisor);
    int pan = std::clamp(ch.pan, 0, 255);
    if (ch.instrument && (ch.instrument->panningEnvelopeFlags & 1))
        pan += (ch.panningEnvelope.value - 32) * (128 - std::abs(pan - 128)) / 32;
    voice.pan = std::clamp(pan, 0, 255);
    setLevels(voice);
    int base = ch.glissed ? nearestSemitone(song, ch, ch.period) : ch.period;
    int period = std::clamp(base + ch.periodDelta, lowestPeriod, highestPeriod);
    double hz = linear(song) ? 8363.0 * std::pow(2.0, (4608 - period) / 768.0) : amigaClock / period;
    setStep(voice, clampFrequency(hz));
}

void channelTick(Song& song, FullChannel& ch, const Note& cell, bool firstTick)
{
    ch.periodDelta = 0;
    ch.volumeDelta = 0;
    const int volumeBefore = ch.volume;
    ch.volumeSet = false;
    if (firstTick) {
        if (!fullLevel.rowRepeat) {
            if (isNoteDelay(cell)) {
                ch.delayedNote = cell.note;
                ch.delayedInstrument = cell.instrument;
                ch.delayedVolume = cell.volume;
            } else {
                playCell(song, ch, cell, cell.note, cell.instrument, cell.volume);
            }
        }
        volumeColumnFirstTick(ch, cell.volume);
        firstTickEffect(song, ch, cell);
    } else {
        volumeColumnLaterTick(ch, cell.volume);
        laterTickEffect(song, ch, cell, fullLevel.rowTick);
    }
    // Vibrato (4xy, 6xy, volume column Bx) sounds its offset where the phase
    // stands on the first tick of a row that goes on with it, without
    // moving it (heard against the yardstick).
    if (firstTick && (cell.effect == 0x4 || cell.effect == 0x6 || high(cell.volume) == 0xB))
        ch.periodDelta += (waveform(ch.vibratoWaveform, ch.vibratoPosition >> 2) * ch.vibratoDepth) >> 5;
    // So does the tremolo, unless the volume is set on that tick.
    if (firstTick && cell.effect == 0x7)
        setTremoloOffset(ch);
    if (ch.volumeSet || ch.volume != volumeBefore) {
        if (firstTick)
            ch.volumeDelta = 0;
        ch.tremorMuted = false;
    }
    if (!firstTick)
        stepTremor(ch, cell);
    stepInstrument(ch);
    updateVoice(song, ch);
}

} // namespace

void resetFullLevel(const Song& song)
{
    fullLevel = FullLevelState{};
    fullLevel.jumpOrder = -1;
    for (int i = 0; i < channelCount(song); ++i) {
        FullChannel& ch = fullLevel.channels[std::size_t(i)];
        ch.voice = &mixer.voices[i];
        ch.pan = 128;
    }
}

void advanceFullTick(Song& song)
{
    int speed = std::max(song.speed, 1);
    if (song.tick == 0) {
        if (song.nextOrder >= 0)
            song.order = song.nextOrder;
        if (song.nextRow >= 0)
            song.row = song.nextRow;
        song.nextOrder = song.nextRow = -1;
        fullLevel.rowDelay = 0;
        fullLevel.jumpOrder = -1;
        fullLevel.targetRow = 0;
        fullLevel.orderJump = fullLevel.loopJump = false;
    }
    fullLevel.rowTick = song.tick % speed;
    fullLevel.rowRepeat = song.tick >= speed;
    bool firstTick = fullLevel.rowTick == 0;
    for (int c = 0; c < channelCount(song); ++c)
        channelTick(song, fullLevel.channels[std::size_t(c)], cellAt(song, c), firstTick);
    if (song.tick == 0)
        planNextRow(song);
    // EEx repeats the row's ticks x times; Fxx on the row has set the speed.
    speed = std::max(song.speed, 1);
    song.tick += 1;
    if (song.tick >= speed * (1 + fullLevel.rowDelay))
        song.tick = 0;
}
