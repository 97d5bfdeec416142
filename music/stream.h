#pragma once
// The byte stream the song loader reads a module through.
//
// Offers: StreamOps and registerStreamOps (one process-wide table of five
// operations, complete or empty); the resource stream (ResourceStream,
// resourceOpen .. resourceTell: a module embedded as type "MUSIC", found
// through platform/resources.h); a memory-file stream for tools and tests
// (the same record over bytes the caller holds); and the loader's SongFile
// functions, the only way music/loader.cpp touches the table.
#include <cstdint>
#include <span>

using StreamHandle = void*;

struct StreamOps {
    StreamHandle (*open)(const char* name); // null when it cannot open
    void (*close)(StreamHandle stream);
    void (*read)(void* destination, std::int32_t count, StreamHandle stream);
    void (*seek)(StreamHandle stream, std::int32_t offset, std::uint8_t origin); // 0 start, 1 current, 2 end
    std::int32_t (*tell)(StreamHandle stream);
};

// All five become the table; if any is missing, the table is emptied.
void registerStreamOps(StreamHandle (*open)(const char*), void (*close)(StreamHandle),
                       void (*read)(void*, std::int32_t, StreamHandle),
                       void (*seek)(StreamHandle, std::int32_t, std::uint8_t), std::int32_t (*tell)(StreamHandle));
// True while the table holds all five operations (opening the sound output needs it).
bool streamOpsRegistered();

// A stream over bytes in memory that it does not own.
struct ResourceStream {
    std::int32_t size;
    std::int32_t position;    // 0..size
    const std::uint8_t* data; // null for a missing resource
};

// The resource of type "MUSIC" with that name; a missing one gives an empty
// stream (never null), whose reads copy nothing.
ResourceStream* resourceOpen(const char* name);
void resourceClose(ResourceStream* stream);
// Copies at most the bytes left; bytes of the destination beyond them stay as they were.
void resourceRead(void* destination, std::int32_t count, ResourceStream* stream);
// The position is kept within 0..size: a seek before the start clamps to 0.
void resourceSeek(ResourceStream* stream, std::int32_t offset, std::uint8_t origin);
std::int32_t resourceTell(ResourceStream* stream);
// registerStreamOps with the five resource operations (musicStart's first step).
void registerResourceStreamOps();

// The memory file: memoryFileOpen opens, whatever the name, a stream over
// the bytes last given to setMemoryFile (which must outlive the loading);
// close, read, seek and tell are the resource stream's.
void setMemoryFile(std::span<const std::uint8_t> bytes);
ResourceStream* memoryFileOpen(const char* name);
// registerStreamOps with memoryFileOpen and the other four resource operations.
void registerMemoryStreamOps();

// The loader's handle on an open stream.
struct SongFile {
    StreamHandle stream;
};

// Null when the table is empty or its open gives none.
SongFile* songFileOpen(const char* name);
// Each does nothing for no file (tell gives 0) or while the table is empty.
void songFileClose(SongFile* file);
void songFileRead(void* destination, std::int32_t count, SongFile* file);
void songFileSeek(SongFile* file, std::int32_t offset, std::uint8_t origin);
std::int32_t songFileTell(SongFile* file);
