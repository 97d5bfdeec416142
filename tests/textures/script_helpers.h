#pragma once
// Scripts written in tests: one record of nine bytes per entry.
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "textures/textures.h"

using Record = std::array<std::uint8_t, textureOpBytes>;

inline std::vector<std::uint8_t> script(std::initializer_list<Record> records)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(1 + records.size() * textureOpBytes);
    bytes.push_back(static_cast<std::uint8_t>(records.size()));
    for (const Record& r : records)
        bytes.insert(bytes.end(), r.begin(), r.end());
    return bytes;
}

// The cone of fillRadial with slope 255 at texel (x, y), coordinates taken mod 256.
inline int cone(int x, int y)
{
    x &= 255;
    y &= 255;
    const double d = std::sqrt(double((x - 128) * (x - 128) + (y - 128) * (y - 128)));
    const int value = 255 - static_cast<int>(2 * d * (255 * double(1.0f / 255.0f)));
    return value < 0 ? 0 : value;
}
