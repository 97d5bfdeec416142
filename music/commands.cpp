// Effect-column and volume-column commands.
//
//   shared steps    volume slide, tone portamento, vibrato
//   effect column   one step per effect and tick half, dispatched by table
//   volume column   one step per high digit and tick half, dispatched by table
//
// Memories are shared between commands (volumeSlide by 6 and A, portaSpeed by
// 3 and volume Fy, vibSpeed/vibDepth by 4 and volume Ay/By) and are written
// only under their command's condition, so a zero digit reuses the last one.

#include <algorithm>
#include <cmath>

#include "music/commands.h"
#include "music/song.h"

namespace {

constexpr int lowestPortamentoPeriod = 56;
constexpr int maximumVolume = 64;
constexpr int lastBreakRow = 63;
constexpr int firstBpmParam = 32; // F below it sets the speed, from it the BPM

int highDigit(std::uint8_t value)
{
    return value >> 4;
}

int lowDigit(std::uint8_t value)
{
    return value & 15;
}

std::array<std::uint8_t, 32> makeVibratoSine()
{
    std::array<std::uint8_t, 32> table{};
    for (int q = 0; q < int(table.size()); ++q)
        table[q] = std::uint8_t(std::fabs(std::sin(2 * q * 0.049087375)) * 256);
    return table;
}

} // namespace

const std::array<std::uint8_t, 32> vibratoSine = makeVibratoSine();

// ---------------------------------------------------------------- shared steps

namespace {

void slideVolumeDown(Channel& channel, int amount)
{
    channel.volume = std::max(channel.volume - amount, 0);
    channel.updateFlags |= updateVolume;
}

void slideVolumeUp(Channel& channel, int amount)
{
    channel.volume = std::min(channel.volume + amount, maximumVolume);
    channel.updateFlags |= updateVolume;
}

// Later ticks of effects 6 and A: an upward digit wins over a downward one.
void slideVolume(Channel& channel)
{
    if (highDigit(channel.volumeSlide) != 0)
        slideVolumeUp(channel, highDigit(channel.volumeSlide));
    else
        slideVolumeDown(channel, lowDigit(channel.volumeSlide));
}

// The phase runs -32..31: above 31 it wraps by a whole period of 64.
void advanceVibrato(Channel& channel)
{
    int position = std::int8_t(channel.vibPosition + channel.vibSpeed);
    if (position > 31)
        position -= 64;
    channel.vibPosition = std::int8_t(position);
}

} // namespace

void stepTonePortamento(Channel& channel)
{
    int step = 4 * channel.portaSpeed;
    if (channel.period < channel.portaTarget)
        channel.period = std::min(channel.period + step, channel.portaTarget);
    else if (channel.period > channel.portaTarget)
        channel.period = std::max(channel.period - step, channel.portaTarget);
    channel.updateFlags |= updateFrequency;
}

// Takes the phase where it stands; only advanceVibrato moves it.
void computeVibrato(Channel& channel)
{
    int magnitude = vibratoSine[channel.vibPosition & 31];
    int delta = ((magnitude * channel.vibDepth) >> 5) & ~3;
    channel.periodDelta = channel.vibPosition >= 0 ? -delta : delta;
    channel.updateFlags |= updateFrequency;
}

// ---------------------------------------------------------------- effect column

namespace {

void arpeggio(const Song& song, Channel& channel, const Sample& sample, std::uint8_t param)
{
    if (param == 0)
        return;
    int phase = song.tick % 3;
    int step = phase == 1 ? highDigit(param) : phase == 2 ? lowDigit(param) : 0;
    if (usesLinearPeriods(song)) {
        channel.periodDelta = 64 * step;
    } else {
        channel.periodDelta =
            amigaPeriod(channel.realNote + step, sample.finetune) - amigaPeriod(channel.realNote, sample.finetune);
    }
    channel.updateFlags |= updateFrequency;
}

void rememberPortamentoUp(Song&, Channel& channel, std::uint8_t param)
{
    if (param != 0)
        channel.portaUpSpeed = param;
}

void portamentoUp(const Song&, Channel& channel, const Sample&, std::uint8_t)
{
    channel.periodDelta = 0;
    channel.period = std::max(channel.period - 4 * channel.portaUpSpeed, lowestPortamentoPeriod);
    channel.updateFlags |= updateFrequency;
}

// The note does not restart: the period glides to it on the later ticks.
void startTonePortamento(Song&, Channel& channel, std::uint8_t param)
{
    if (param != 0)
        channel.portaSpeed = param;
    channel.portaTarget = channel.notePeriod;
    channel.updateFlags &= ~(updateFrequency | updateTrigger);
}

void tonePortamento(const Song&, Channel& channel, const Sample&, std::uint8_t)
{
    channel.periodDelta = 0;
    stepTonePortamento(channel);
}

void startVibrato(Song&, Channel& channel, std::uint8_t param)
{
    if (highDigit(param) != 0)
        channel.vibSpeed = std::uint8_t(highDigit(param));
    if (lowDigit(param) != 0)
        channel.vibDepth = std::uint8_t(lowDigit(param));
    computeVibrato(channel);
}

void vibrato(const Song&, Channel& channel, const Sample&, std::uint8_t)
{
    computeVibrato(channel);
    advanceVibrato(channel);
}

void startVibratoVolumeSlide(Song&, Channel& channel, std::uint8_t param)
{
    if (param != 0)
        channel.volumeSlide = param;
    computeVibrato(channel);
}

void vibratoVolumeSlide(const Song&, Channel& channel, const Sample&, std::uint8_t)
{
    computeVibrato(channel);
    advanceVibrato(channel);
    slideVolume(channel);
}

void rememberVolumeSlide(Song&, Channel& channel, std::uint8_t param)
{
    if (param != 0)
        channel.volumeSlide = param;
}

void volumeSlide(const Song&, Channel& channel, const Sample&, std::uint8_t)
{
    slideVolume(channel);
}

// No limit at 64: a louder volume than the volume column can set.
void setVolume(Song&, Channel& channel, std::uint8_t param)
{
    channel.volume = param;
    channel.updateFlags |= updateVolume;
}

// The digits are read as decimal as they stand (0x1F is row 25); the jump
// happens at the next row step, and the last channel's break in a row wins.
void patternBreak(Song& song, Channel&, std::uint8_t param)
{
    int row = 10 * highDigit(param) + lowDigit(param);
    song.nextRow = row > lastBreakRow ? 0 : row;
    song.nextOrder = song.order + 1 >= song.songLength ? 0 : song.order + 1;
}

// A new BPM changes samplesPerTick before the mixer reads it for this tick.
void setSpeedOrBpm(Song& song, Channel&, std::uint8_t param)
{
    if (param < firstBpmParam)
        song.speed = param;
    else
        setBpm(song, param);
}

using EffectStart = void (*)(Song&, Channel&, std::uint8_t param);
using EffectContinue = void (*)(const Song&, Channel&, const Sample&, std::uint8_t param);

struct EffectSteps {
    EffectStart firstTick;
    EffectContinue laterTicks;
};

// By effect number. 2, 5, 7, 8, 9, B and E do nothing (5 only makes the row a
// portamento row, which processRow sees); K (0x14) is handled by processRow.
constexpr std::array<EffectSteps, 16> effectSteps = {{
    {nullptr, arpeggio},                           // 0
    {rememberPortamentoUp, portamentoUp},          // 1
    {nullptr, nullptr},                            // 2
    {startTonePortamento, tonePortamento},         // 3
    {startVibrato, vibrato},                       // 4
    {nullptr, nullptr},                            // 5
    {startVibratoVolumeSlide, vibratoVolumeSlide}, // 6
    {nullptr, nullptr},                            // 7
    {nullptr, nullptr},                            // 8
    {nullptr, nullptr},                            // 9
    {rememberVolumeSlide, volumeSlide},            // A
    {nullptr, nullptr},                            // B
    {setVolume, nullptr},                          // C
    {patternBreak, nullptr},                       // D
    {nullptr, nullptr},                            // E
    {setSpeedOrBpm, nullptr},                      // F
}};

} // namespace

void applyEffect(Song& song, Channel& channel, std::uint8_t effect, std::uint8_t param)
{
    if (effect < effectSteps.size() && effectSteps[effect].firstTick)
        effectSteps[effect].firstTick(song, channel, param);
}

void continueEffect(const Song& song, Channel& channel, const Sample& sample, std::uint8_t effect, std::uint8_t param)
{
    if (effect < effectSteps.size() && effectSteps[effect].laterTicks)
        effectSteps[effect].laterTicks(song, channel, sample, param);
}

// ---------------------------------------------------------------- volume column

namespace {

// 0x10..0x50 set the volume 0..64; 0x51..0x5F do nothing.
void setVolumeFromColumn(Channel& channel, std::uint8_t v)
{
    if (v <= 0x50) {
        channel.volume = v - 0x10;
        channel.updateFlags |= updateVolume;
    }
}

void columnVolumeDown(Channel& channel, std::uint8_t v)
{
    slideVolumeDown(channel, lowDigit(v));
}

void columnVolumeUp(Channel& channel, std::uint8_t v)
{
    slideVolumeUp(channel, lowDigit(v));
}

// Unlike Fy, Ay and By store their digit even when it is 0.
void setVibratoSpeed(Channel& channel, std::uint8_t v)
{
    channel.vibSpeed = std::uint8_t(lowDigit(v));
}

void setVibratoDepth(Channel& channel, std::uint8_t v)
{
    channel.vibDepth = std::uint8_t(lowDigit(v));
}

void columnVibrato(Channel& channel, std::uint8_t v)
{
    setVibratoDepth(channel, v);
    computeVibrato(channel);
    advanceVibrato(channel);
}

// 16 x y: 0..240, never 255.
void setPan(Channel& channel, std::uint8_t v)
{
    channel.pan = 16 * lowDigit(v);
    channel.updateFlags |= updatePan;
}

// The pan slides have no limit; updateVoice clamps what it uses.
void panDown(Channel& channel, std::uint8_t v)
{
    channel.pan -= lowDigit(v);
    channel.updateFlags |= updatePan;
}

void panUp(Channel& channel, std::uint8_t v)
{
    channel.pan += lowDigit(v);
    channel.updateFlags |= updatePan;
}

// Unlike effect 3 the frequency bit stays: the new note's period, which
// processRow has already set, sounds at once.
void startColumnTonePortamento(Channel& channel, std::uint8_t v)
{
    if (lowDigit(v) != 0)
        channel.portaSpeed = std::uint8_t(16 * lowDigit(v));
    channel.portaTarget = channel.notePeriod;
    channel.updateFlags &= ~updateTrigger;
}

void columnTonePortamento(Channel& channel, std::uint8_t)
{
    stepTonePortamento(channel);
}

using ColumnStep = void (*)(Channel&, std::uint8_t v);

struct ColumnSteps {
    ColumnStep firstTick;
    ColumnStep laterTicks;
};

// By the byte's high digit; 0x01..0x0F do nothing.
constexpr std::array<ColumnSteps, 16> columnSteps = {{
    {nullptr, nullptr},                                // 0x0y
    {setVolumeFromColumn, nullptr},                    // 0x1y
    {setVolumeFromColumn, nullptr},                    // 0x2y
    {setVolumeFromColumn, nullptr},                    // 0x3y
    {setVolumeFromColumn, nullptr},                    // 0x4y
    {setVolumeFromColumn, nullptr},                    // 0x5y
    {columnVolumeDown, columnVolumeDown},              // 0x6y
    {columnVolumeUp, columnVolumeUp},                  // 0x7y
    {columnVolumeDown, nullptr},                       // 0x8y
    {columnVolumeUp, nullptr},                         // 0x9y
    {setVibratoSpeed, nullptr},                        // 0xAy
    {setVibratoDepth, columnVibrato},                  // 0xBy
    {setPan, nullptr},                                 // 0xCy
    {panDown, panDown},                                // 0xDy
    {panUp, panUp},                                    // 0xEy
    {startColumnTonePortamento, columnTonePortamento}, // 0xFy
}};

} // namespace

void applyVolumeColumn(Channel& channel, std::uint8_t volumeByte)
{
    if (ColumnStep step = columnSteps[highDigit(volumeByte)].firstTick)
        step(channel, volumeByte);
}

void continueVolumeColumn(Channel& channel, std::uint8_t volumeByte)
{
    if (ColumnStep step = columnSteps[highDigit(volumeByte)].laterTicks)
        step(channel, volumeByte);
}
