// Resources on Windows: real Win32 resources of the executable, compiled in
// by windres from the script resources/CMakeLists.txt writes. A bitmap comes
// through GDI as a DIB section (its pixels in their stored 24-bit form) and
// is handed out as the bytes of a BMP file, the form the texture decoder
// reads on every platform; any other type is the resource's own bytes.
#include "platform/resources.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

// A bitmap's file image, made once and kept for the life of the process
// (the caller holds on to the span).
std::map<std::string, std::vector<std::uint8_t>> bitmapFiles;

template <typename T>
void append(std::vector<std::uint8_t>& bytes, const T& value)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof(T));
}

// LoadImageA with LR_CREATEDIBSECTION keeps the stored 24 bits per pixel and
// the bottom-up row order; GetObjectA tells the size and where the pixels are.
std::vector<std::uint8_t> loadBitmapFile(const char* name)
{
    HANDLE image = LoadImageA(GetModuleHandleA(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION);
    if (!image)
        return {};
    BITMAP bitmap{};
    std::vector<std::uint8_t> file;
    if (GetObjectA(image, sizeof(bitmap), &bitmap) == sizeof(bitmap) && bitmap.bmBits && bitmap.bmBitsPixel == 24 &&
        bitmap.bmPlanes == 1 && bitmap.bmWidth > 0 && bitmap.bmHeight > 0) {
        const DWORD pixelBytes = static_cast<DWORD>(bitmap.bmWidthBytes) * static_cast<DWORD>(bitmap.bmHeight);
        BITMAPFILEHEADER fileHeader{};
        BITMAPINFOHEADER info{};
        fileHeader.bfType = 0x4D42; // "BM"
        fileHeader.bfOffBits = sizeof(fileHeader) + sizeof(info);
        fileHeader.bfSize = fileHeader.bfOffBits + pixelBytes;
        info.biSize = sizeof(info);
        info.biWidth = bitmap.bmWidth;
        info.biHeight = bitmap.bmHeight;
        info.biPlanes = 1;
        info.biBitCount = 24;
        info.biCompression = BI_RGB;
        info.biSizeImage = pixelBytes;
        append(file, fileHeader);
        append(file, info);
        const auto* pixels = static_cast<const std::uint8_t*>(bitmap.bmBits);
        file.insert(file.end(), pixels, pixels + pixelBytes);
    }
    DeleteObject(image);
    return file;
}

std::span<const std::uint8_t> findBitmap(const char* name)
{
    auto found = bitmapFiles.find(name);
    if (found == bitmapFiles.end())
        found = bitmapFiles.emplace(name, loadBitmapFile(name)).first;
    if (found->second.empty())
        return {};
    return found->second;
}

// The resource memory belongs to the module: it is never released.
std::span<const std::uint8_t> findRaw(const char* type, const char* name)
{
    HRSRC resource = FindResourceA(nullptr, name, type);
    if (!resource)
        return {};
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data)
        return {};
    return {static_cast<const std::uint8_t*>(data), SizeofResource(nullptr, resource)};
}

std::span<const std::uint8_t> findWin32Resource(const char* type, const char* name)
{
    if (std::strcmp(type, "BITMAP") == 0)
        return findBitmap(name);
    return findRaw(type, name);
}

constexpr ResourceOps win32ResourceOps{findWin32Resource};

} // namespace

const ResourceOps& embeddedResourceOps()
{
    return win32ResourceOps;
}
