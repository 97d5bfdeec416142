/*
 * Encodes a picture with libpng straight into an OutputFile, one row at a time. Once
 * startOutputFile has succeeded, each way out goes through finishOutputFile or abandonOutputFile,
 * so none leaves the output open.
 */
#include "tools/common/png_file.h"

#include "tools/common/output_file.h"

#include <png.h>

#include <cerrno>

bool writePngFile(const std::string& path, int width, int height, bool alpha, const std::uint8_t* pixels,
                  RowOrder order, std::string& error)
{
    OutputFile output;
    if (!startOutputFile(output, path, error))
        return false;
    // png and info get their values before setjmp and are not changed between it and a jump, so
    // the error branch can still use them.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        abandonOutputFile(output);
        error = "cannot write " + path + ": out of memory";
        return false;
    }
    // libpng reports a failed write by jumping back here, errno still the write's.
    if (setjmp(png_jmpbuf(png))) {
        // With failure set, finishOutputFile closes the file and removes the temporary one instead
        // of renaming it.
        output.failure = errno != 0 ? errno : EIO;
        png_destroy_write_struct(&png, &info);
        return finishOutputFile(output, error);
    }
    png_init_io(png, output.file);
    png_set_IHDR(png, info, width, height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * (alpha ? 4 : 3);
    for (int y = 0; y < height; ++y) {
        // PNG rows go out top first: with height 3, bottomFirst reads rows 2, 1, 0.
        const int row = order == RowOrder::topFirst ? y : height - 1 - y;
        png_write_row(png, pixels + static_cast<std::size_t>(row) * rowBytes);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return finishOutputFile(output, error);
}
