#pragma once
// The intro's two bitmaps, drawn from code: the font and the logo, each
// 1024×256, 24-bit. The same program run again writes the same bytes.
#include <cstdint>
#include <string>
#include <vector>

struct Rgb {
    std::uint8_t r, g, b;
};

// A picture as we draw it: rows top to bottom.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<Rgb> pixels;

    Picture(int w, int h, Rgb fill) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, fill) {}
    Rgb& at(int x, int y) { return pixels[static_cast<std::size_t>(y) * width + x]; }
    const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Picture drawFont();
Picture drawLogo();

// Writes the program's icon, drawn from the logo, as a Windows .ico of
// 16, 32, 48 and 256 pixels; false with the reason in `error`.
bool writeIcon(const Picture& logo, const std::string& path, std::string& error);

// Writes a standard 24-bit uncompressed BMP (bottom row first), whole or not
// at all; false with the reason in `error`.
bool writeBmp(const Picture& picture, const std::string& path, std::string& error);
