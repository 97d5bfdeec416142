/*
 * Routes the loader's byte access through one process-wide table of five functions, and supplies
 * two sources for it: an embedded resource and a block of memory. Both sources share one record, a
 * cursor over borrowed bytes, and differ only in how it is opened. A table is registered first,
 * then a file is opened, read and closed through the songFile functions. Each call uses the table
 * in force at that moment, so the table must stay the same while a file is open.
 */
#include "music/stream.h"

#include "platform/resources.h"

#include <algorithm>
#include <cstring>

namespace {

StreamOps streamOps; // complete or all null
std::span<const std::uint8_t> memoryFile;

// Empty bytes leave the zeroed record: null data, size 0, position 0. The caller ends the record
// with resourceClose; the bytes stay with their holder.
ResourceStream* openOver(std::span<const std::uint8_t> bytes)
{
    auto* stream = new ResourceStream{};
    if (!bytes.empty()) {
        stream->data = bytes.data();
        // A resource of 2 GiB or more is cut to what the 32-bit size can describe.
        stream->size = static_cast<std::int32_t>(std::min<std::size_t>(bytes.size(), INT32_MAX));
    }
    return stream;
}

ResourceStream* asStream(StreamHandle handle)
{
    return static_cast<ResourceStream*>(handle);
}

void registerWithOpen(StreamHandle (*open)(const char*))
{
    registerStreamOps(
        open, [](StreamHandle s) { resourceClose(asStream(s)); },
        [](void* destination, std::int32_t count, StreamHandle s) { resourceRead(destination, count, asStream(s)); },
        [](StreamHandle s, std::int32_t offset, std::uint8_t origin) { resourceSeek(asStream(s), offset, origin); },
        [](StreamHandle s) { return resourceTell(asStream(s)); });
}

} // namespace

void registerStreamOps(StreamHandle (*open)(const char*), void (*close)(StreamHandle),
                       void (*read)(void*, std::int32_t, StreamHandle),
                       void (*seek)(StreamHandle, std::int32_t, std::uint8_t), std::int32_t (*tell)(StreamHandle))
{
    if (open && close && read && seek && tell)
        streamOps = {open, close, read, seek, tell};
    else
        streamOps = {};
}

bool streamOpsRegistered()
{
    return streamOps.open != nullptr;
}

ResourceStream* resourceOpen(const char* name)
{
    return openOver(findResource("MUSIC", name));
}

void resourceClose(ResourceStream* stream)
{
    delete stream;
}

// With size 100 and position 90, a count of 20 copies 10 bytes and ends at 100. The shortfall is
// not reported; resourceTell before and after shows it.
void resourceRead(void* destination, std::int32_t count, ResourceStream* stream)
{
    // A negative count copies nothing.
    std::int32_t copied = std::clamp(count, 0, stream->size - stream->position);
    // data may be null when nothing is left to copy.
    if (copied > 0)
        std::memcpy(destination, stream->data + stream->position, static_cast<std::size_t>(copied));
    stream->position += copied;
}

void resourceSeek(ResourceStream* stream, std::int32_t offset, std::uint8_t origin)
{
    // Computed in 64 bits so that no offset wraps past the clamp.
    std::int64_t target = stream->position;
    switch (origin) {
    case 0:
        target = offset;
        break;
    case 1:
        target = std::int64_t{stream->position} + offset;
        break;
    case 2:
        target = std::int64_t{stream->size} + offset;
        break;
    default:
        break;
    }
    // Keeps size - position from going negative, which resourceRead needs as its upper bound. With
    // size 100, origin 2 and offset 5, target 105 becomes 100.
    stream->position = static_cast<std::int32_t>(std::clamp<std::int64_t>(target, 0, stream->size));
}

std::int32_t resourceTell(ResourceStream* stream)
{
    return stream->position;
}

void registerResourceStreamOps()
{
    registerWithOpen([](const char* name) -> StreamHandle { return resourceOpen(name); });
}

void setMemoryFile(std::span<const std::uint8_t> bytes)
{
    // Streams already open keep the bytes they were opened over.
    memoryFile = bytes;
}

ResourceStream* memoryFileOpen(const char*)
{
    return openOver(memoryFile);
}

void registerMemoryStreamOps()
{
    registerWithOpen([](const char* name) -> StreamHandle { return memoryFileOpen(name); });
}

SongFile* songFileOpen(const char* name)
{
    if (!streamOps.open)
        return nullptr;
    StreamHandle stream = streamOps.open(name);
    if (!stream)
        return nullptr;
    // A missing resource still gets here, since its stream is not null; it shows only as reads
    // that copy nothing.
    return new SongFile{stream};
}

void songFileClose(SongFile* file)
{
    if (!file)
        return;
    if (streamOps.close)
        streamOps.close(file->stream);
    delete file;
}

void songFileRead(void* destination, std::int32_t count, SongFile* file)
{
    if (file && streamOps.read)
        streamOps.read(destination, count, file->stream);
}

void songFileSeek(SongFile* file, std::int32_t offset, std::uint8_t origin)
{
    if (file && streamOps.seek)
        streamOps.seek(file->stream, offset, origin);
}

std::int32_t songFileTell(SongFile* file)
{
    if (file && streamOps.tell)
        return streamOps.tell(file->stream);
    return 0;
}
