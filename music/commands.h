#pragma once
// The commands a cell carries, for the engine's own use: the effect column
// and the volume-column byte, each in a first-tick half (processRow) and a
// later-tick half (processTick). Not part of the music interface.

#include <array>
#include <cstdint>

#include "music/engine.h"

struct Song;
struct Sample;

// Flags bit 0: the linear period scale; clear, the Amiga scale.
bool usesLinearPeriods(const Song& song);

// Effect numbers the engine itself looks at.
inline constexpr std::uint8_t effectTonePortamento = 0x03;
inline constexpr std::uint8_t effectTonePortamentoVolumeSlide = 0x05;
inline constexpr std::uint8_t effectKeyOff = 0x14;

// Volume column, run when the byte is not 0 / when it is 0x60 or more.
void applyVolumeColumn(Channel& channel, std::uint8_t volumeByte);
void continueVolumeColumn(Channel& channel, std::uint8_t volumeByte);

// Effect column. Key-off (0x14) is carried by processRow itself, since it
// must come before the first-tick effect and after the volume column.
void applyEffect(Song& song, Channel& channel, std::uint8_t effect, std::uint8_t param);
void continueEffect(const Song& song, Channel& channel, const Sample& sample, std::uint8_t effect, std::uint8_t param);

// Steps shared by several commands.
void stepTonePortamento(Channel& channel);
void computeVibrato(Channel& channel);

// Vibrato magnitude by phase modulo 32: trunc(|sin(2 q 0.049087375)| * 256).
extern const std::array<std::uint8_t, 32> vibratoSine;
