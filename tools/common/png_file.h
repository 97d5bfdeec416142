#pragma once
// PNG files of the command-line tools, written whole or not at all (see
// output_file.h).
#include <cstdint>
#include <string>

enum class RowOrder { topFirst, bottomFirst };

// An 8-bit RGB (alpha false) or RGBA picture of width x height pixels, its
// rows in `order`; false with the reason in `error`.
bool writePngFile(const std::string& path, int width, int height, bool alpha, const std::uint8_t* pixels,
                  RowOrder order, std::string& error);
