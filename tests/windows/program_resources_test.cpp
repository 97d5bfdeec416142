// What Windows reads of morvelants.exe itself, through the calls Explorer
// makes: its version information (the Details tab), its icon in the four
// sizes, the manifest the loader reads, and that the stripped file stays small.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "morvelants_version.h"

namespace {

// The limit is decimal, 2,200,000 bytes, and the file must stay strictly below it.
constexpr unsigned long long sizeLimitBytes = 2'200'000;

// Looks a name up in the string table whose key joins language 0409 and code page 04B0, which is
// 1200 in decimal. The version test checks that same pair under Translation. A missing or empty
// value gives "", so comparing with a non-empty text fails instead of reading a null pointer.
std::string stringValue(const std::vector<char>& info, const char* name)
{
    char* value = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || length == 0)
        return "";
    // VerQueryValueA points into info; the copy lets the result outlive that buffer.
    return std::string(value);
}

TEST(ProgramResources, VersionInformationNamesTheProductAndVersion)
{
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(PROGRAM, &handle);
    // A size of 0 means the call failed, so the test stops before it allocates and queries an
    // empty block.
    ASSERT_GT(size, 0u) << "GetFileVersionInfoSizeA: error " << GetLastError();
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(PROGRAM, 0, size, info.data()));

    // This pointer and translation below both point into info, so neither is freed and info must
    // outlive them.
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
    // Each DWORD packs two 16-bit parts: version 1.2.3 gives high 0x00010002 and low 0x00030000,
    // with the fourth part expected to be 0.
    const DWORD high = MORVELANTS_VERSION_MAJOR << 16 | MORVELANTS_VERSION_MINOR;
    const DWORD low = MORVELANTS_VERSION_PATCH << 16;
    EXPECT_EQ(fixed->dwFileVersionMS, high);
    EXPECT_EQ(fixed->dwFileVersionLS, low);
    EXPECT_EQ(fixed->dwProductVersionMS, high);
    EXPECT_EQ(fixed->dwProductVersionLS, low);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    WORD* translation = nullptr;
    ASSERT_TRUE(
        VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    // The length is in bytes: one language and code page pair is two WORDs, and only the first
    // pair is checked.
    ASSERT_GE(length, 4u);
    EXPECT_EQ(translation[0], 0x0409); // US English
    EXPECT_EQ(translation[1], 1200);   // Unicode

    EXPECT_EQ(stringValue(info, "ProductName"), "MORVELANTS");
    EXPECT_EQ(stringValue(info, "ProductVersion"), MORVELANTS_VERSION);
    EXPECT_EQ(stringValue(info, "FileVersion"), MORVELANTS_VERSION);
    EXPECT_EQ(stringValue(info, "OriginalFilename"), "morvelants.exe");
    EXPECT_NE(stringValue(info, "FileDescription").find("intro"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(stringValue(info, "LegalCopyright").rfind("Copyright", 0), 0u);
}

// The stored entry takes 14 bytes, but alignment of the DWORD pads this struct to 16. Copying and
// stepping therefore use 14, not sizeof.
struct IconDirectoryEntry {
    BYTE width, height, colours, reserved;
    WORD planes, bitsPerPixel;
    DWORD bytes;
    WORD id; // RT_GROUP_ICON's form: a resource id in place of a file offset
};

TEST(ProgramResources, IconComesInFourSizes)
{
    HICON large = nullptr, small = nullptr;
    // Index -1 with no output arrays asks for the number of icons in the file, not for an icon.
    ASSERT_EQ(ExtractIconExA(PROGRAM, -1, nullptr, nullptr, 0), 1u);
    ASSERT_EQ(ExtractIconExA(PROGRAM, 0, &large, &small, 1), 2u);
    for (HICON icon : {large, small}) {
        ICONINFO iconInfo{};
        // GetIconInfo creates two new bitmaps that the caller owns, so both are deleted below
        // along with the icon.
        ASSERT_TRUE(GetIconInfo(icon, &iconInfo));
        BITMAP colour{};
        ASSERT_TRUE(GetObjectA(iconInfo.hbmColor, sizeof colour, &colour));
        EXPECT_EQ(colour.bmWidth, icon == large ? GetSystemMetrics(SM_CXICON) : GetSystemMetrics(SM_CXSMICON));
        DeleteObject(iconInfo.hbmColor);
        DeleteObject(iconInfo.hbmMask);
        DestroyIcon(icon);
    }

    // The group's directory, read from the resource table.
    HMODULE module = LoadLibraryExA(PROGRAM, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // Mapped as data, the program's code does not run; the resource pointers stay valid until
    // FreeLibrary.
    ASSERT_NE(module, nullptr);
    HRSRC group = FindResourceA(module, "IDI_MORVELANTS", RT_GROUP_ICON);
    ASSERT_NE(group, nullptr);
    const auto* directory = static_cast<const BYTE*>(LockResource(LoadResource(module, group)));
    WORD count = 0;
    // The count is the third WORD of a 6-byte header, and the entries follow at offset 6.
    std::memcpy(&count, directory + 4, 2);
    ASSERT_EQ(count, 4);
    // The order matters too: entry i must have side expected[i], and the count check above keeps i
    // in range.
    const int expected[] = {16, 32, 48, 256};
    for (int i = 0; i < count; ++i) {
        IconDirectoryEntry entry;
        std::memcpy(&entry, directory + 6 + 14 * i, 14);
        // A byte cannot hold 256, so the format stores that width as 0.
        const int side = entry.width == 0 ? 256 : entry.width;
        SCOPED_TRACE(side);
        EXPECT_EQ(side, expected[i]);
        EXPECT_EQ(entry.bitsPerPixel, 32);
        HRSRC image = FindResourceA(module, MAKEINTRESOURCEA(entry.id), RT_ICON);
        ASSERT_NE(image, nullptr);
        // The directory's size must match the resource itself, as it is also the length passed to
        // the icon decoder below.
        EXPECT_EQ(SizeofResource(module, image), entry.bytes);
        const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(module, image)));
        HICON icon = CreateIconFromResourceEx(const_cast<BYTE*>(bytes), entry.bytes, TRUE, 0x00030000, side, side, 0);
        EXPECT_NE(icon, nullptr);
        DestroyIcon(icon);
    }
    FreeLibrary(module);
}

TEST(ProgramResources, ManifestAsksForNoElevationAndNamesWindows7To11)
{
    HMODULE module = LoadLibraryExA(PROGRAM, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)); // RT_MANIFEST
    ASSERT_NE(found, nullptr);
    // Resource data carries no terminating zero, so its size is passed; the copy remains usable
    // after FreeLibrary.
    const std::string manifest(static_cast<const char*>(LockResource(LoadResource(module, found))),
                               SizeofResource(module, found));
    FreeLibrary(module);
    // These are exact substring matches, so a change of quotes, case or spacing in the manifest
    // fails the test.
    for (const char* part : {
             "level=\"asInvoker\"", "uiAccess=\"false\"", ">true</dpiAware>",
             "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}", // Windows 7
             "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}", // Windows 8
             "{1f676c76-80e1-4239-95bb-83d0f6d0da78}", // Windows 8.1
             "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}", // Windows 10 and 11
         })
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

TEST(ProgramResources, StrippedFileStaysUnderItsSizeLimit)
{
    WIN32_FILE_ATTRIBUTE_DATA attributes;
    ASSERT_TRUE(GetFileAttributesExA(PROGRAM, GetFileExInfoStandard, &attributes));
    // Widening comes before the shift, since shifting a 32-bit DWORD by 32 is undefined. High 1
    // and low 5 give 4,294,967,301.
    const unsigned long long bytes =
        static_cast<unsigned long long>(attributes.nFileSizeHigh) << 32 | attributes.nFileSizeLow;
    // Printed before the check, so a passing run shows the size as well.
    std::printf("morvelants.exe: %llu bytes\n", bytes);
    EXPECT_LT(bytes, sizeLimitBytes);
}

} // namespace
