// The XM loader: header, patterns, instruments, sample headers, sample data,
// read in file order through the SongFile functions.
//
// A module is outside input. Beyond the format's own rules the loader rejects
// what this player cannot hold (more than 32 channels, more than 256 orders,
// a negative instrument count, a default BPM below 1, a sample of 2^24 frames
// or more, tables needing more than maxSongBytes, each counted before it is
// allocated) and what it would misread (a version other than 1.02..1.04, a
// song longer than the orders stored, a pattern header too short for its
// fields), each with its LoadFailure; on the intro's level also what that
// level cannot play exactly (more than 16 samples an instrument, ADPCM). It
// clamps what it can make safe (seeks, loops past the sample's end). Bytes
// that a short read does not deliver read as 0.
#include "music/song.h"

#include "music/engine.h"
#include "music/full_level.h"
#include "music/mixer.h"
#include "music/play.h"
#include "music/ring.h"
#include "music/stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

const Sample emptySample{};

namespace {

constexpr std::uint32_t maxSampleFrames = 1u << 24; // the mixer's run arithmetic holds less
// maxSongBytes lies far above any real module (256 patterns of 256 rows and
// 32 channels take 10 MB), yet a file of a few kilobytes cannot make the
// loader exhaust memory.
constexpr std::uint16_t xmVersion = 0x0104;
// Versions 1.02 and 1.03 (older trackers' saves) store every instrument's
// headers before the patterns and all sample data after them; 1.02 also
// stores a pattern's row count in one byte, less one (8-byte pattern header).
constexpr std::uint16_t oldestVersion = 0x0102;
constexpr std::uint32_t patternFieldBytes = 9;
constexpr std::uint32_t patternFieldBytes102 = 8;
constexpr int introSampleLimit = 16;
// The keymap's byte can address no more.
constexpr int fullSampleLimit = 255;
constexpr std::uint32_t headerBytesBeforeOrders = 20; // header size counts these, then the orders
constexpr std::uint8_t adpcmMark = 0xAD;              // in a sample header's reserved byte

constexpr int typeForwardLoop = 1;
constexpr int typePingPongLoop = 2;
constexpr int type16Bit = 16;

// Why the last loadSong returned null; set by loadSong alone.
LoadFailure lastFailure;

struct Loading {
    SongFile* file;
    LoadFailure& failure;
    std::uint64_t bytesAllocated = 0;

    // Notes the rule broken; false, for the caller to return.
    bool reject(LoadError error, std::int64_t found = 0, std::int64_t limit = 0)
    {
        failure.error = error;
        failure.found = found;
        failure.limit = limit;
        return false;
    }

    // False once the module needs more memory than a song may take.
    bool allocate(std::uint64_t bytes)
    {
        bytesAllocated += bytes;
        if (bytesAllocated > maxSongBytes)
            return reject(LoadError::tooLarge, static_cast<std::int64_t>(bytesAllocated),
                          static_cast<std::int64_t>(maxSongBytes));
        return true;
    }

    void read(void* destination, std::int32_t count) { songFileRead(destination, count, file); }

    std::uint8_t u8()
    {
        std::uint8_t b = 0;
        read(&b, 1);
        return b;
    }

    std::uint16_t u16()
    {
        std::uint8_t b[2]{};
        read(b, 2);
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }

    std::uint32_t u32()
    {
        std::uint8_t b[4]{};
        read(b, 4);
        return std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 | std::uint32_t{b[3]} << 24;
    }

    // Offsets are computed in 64 bits; the stream clamps them to its data.
    void seekTo(std::int64_t offset)
    {
        songFileSeek(file, static_cast<std::int32_t>(std::clamp<std::int64_t>(offset, 0, INT32_MAX)), 0);
    }

    void skip(std::int32_t bytes) { songFileSeek(file, bytes, 1); }

    std::int64_t tell() { return songFileTell(file); }
};

bool readHeader(Song& song, Loading& in, int& storedPatterns)
{
    in.seekTo(60);
    std::uint32_t headerSize = in.u32();
    song.songLength = static_cast<std::int16_t>(in.u16());
    song.restartPosition = static_cast<std::int16_t>(in.u16());
    std::uint16_t channelCount = in.u16();
    storedPatterns = in.u16();
    song.instrumentCount = static_cast<std::int16_t>(in.u16());
    song.flags = in.u16();
    song.defaultSpeed = static_cast<std::int16_t>(in.u16());
    song.defaultBpm = static_cast<std::int16_t>(in.u16());
    in.read(song.orders.data(), 256);

    // The header size counts the orders it stores; a longer song would take
    // pattern bytes for orders.
    std::int64_t storedOrders = std::max<std::int64_t>(std::int64_t{headerSize} - headerBytesBeforeOrders, 0);
    std::uint16_t songLength = static_cast<std::uint16_t>(song.songLength);
    std::uint16_t instrumentCount = static_cast<std::uint16_t>(song.instrumentCount);
    if (channelCount > channelTableSize)
        return in.reject(LoadError::tooManyChannels, channelCount, channelTableSize);
    if (songLength > 256)
        return in.reject(LoadError::songTooLong, songLength, 256);
    if (songLength > storedOrders)
        return in.reject(LoadError::ordersNotStored, songLength, storedOrders);
    if (song.instrumentCount < 0)
        return in.reject(LoadError::tooManyInstruments, instrumentCount, INT16_MAX);
    // Stored as 0x8000..0xFFFF the BPM reads negative: a tick of one frame.
    if (song.defaultBpm < 1)
        return in.reject(LoadError::noTempo, static_cast<std::uint16_t>(song.defaultBpm), 1);
    song.channelCount = static_cast<std::int16_t>(channelCount);

    in.seekTo(60 + std::int64_t{headerSize});

    song.usedPatternCount = 0;
    for (int i = 0; i < song.songLength; ++i)
        song.usedPatternCount = std::max(song.usedPatternCount, song.orders[i] + 1);
    song.patternCount = std::max<std::int32_t>(storedPatterns, song.usedPatternCount);
    if (!in.allocate(std::uint64_t(song.patternCount) * sizeof(Pattern)))
        return false;
    song.patterns.resize(static_cast<std::size_t>(song.patternCount));
    return true;
}

bool allocateNotes(Pattern& pattern, const Song& song, Loading& in)
{
    std::uint64_t cells = std::uint64_t(pattern.rowCount) * std::uint64_t(song.channelCount);
    if (!in.allocate(cells * sizeof(Note)))
        return false;
    pattern.notes.resize(cells);
    return true;
}

// The packed cells of one pattern. A cell cut off by the packed size reads
// its missing bytes as 0; cells after the packed data are empty.
struct PackedCells {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;

    bool more() const { return at < bytes.size(); }
    std::uint8_t next() { return at < bytes.size() ? bytes[at++] : 0; }
};

void unpackCell(Note& cell, PackedCells& in)
{
    std::uint8_t b = in.next();
    if (b & 0x80) {
        // clang-format off
        if (b & 1) cell.note = in.next();
        if (b & 2) cell.instrument = in.next();
        if (b & 4) cell.volume = in.next();
        if (b & 8) cell.effect = in.next();
        if (b & 16) cell.effectParam = in.next();
        // clang-format on
    } else {
        cell.note = b;
        cell.instrument = in.next();
        cell.volume = in.next();
        cell.effect = in.next();
        cell.effectParam = in.next();
    }
    if (cell.note == 97)
        cell.note = 255;
    if (cell.instrument > 128)
        cell.instrument = 0;
}

bool readPatterns(Song& song, Loading& in, int storedPatterns, std::uint16_t version)
{
    const std::uint32_t fieldBytes = version == oldestVersion ? patternFieldBytes102 : patternFieldBytes;
    std::vector<std::uint8_t> packed;
    for (int p = 0; p < storedPatterns; ++p) {
        Pattern& pattern = song.patterns[static_cast<std::size_t>(p)];
        in.failure.pattern = p;
        std::int64_t start = in.tell();
        std::uint32_t headerLength = in.u32();
        in.u8(); // packing type
        pattern.rowCount = version == oldestVersion ? in.u8() + 1 : in.u16();
        std::uint16_t packedBytes = in.u16();
        // Past the end of the file every pattern and instrument would be empty.
        if (in.tell() - start < fieldBytes)
            return in.reject(LoadError::truncated);
        if (headerLength < fieldBytes)
            return in.reject(LoadError::patternHeaderLength, headerLength, fieldBytes);
        // A longer header (some trackers write one) is skipped as stored.
        in.seekTo(start + headerLength);
        if (!allocateNotes(pattern, song, in))
            return false;
        // The packed size decides where the next pattern starts, however
        // many cells the bytes hold.
        packed.assign(packedBytes, 0);
        in.read(packed.data(), packedBytes);
        PackedCells cells{packed};
        for (Note& cell : pattern.notes) {
            if (!cells.more())
                break;
            unpackCell(cell, cells);
        }
    }
    in.failure.pattern = 0;
    for (int p = storedPatterns; p < song.patternCount; ++p) {
        Pattern& pattern = song.patterns[static_cast<std::size_t>(p)];
        pattern.rowCount = 64;
        if (!allocateNotes(pattern, song, in))
            return false;
    }
    return true;
}

void readEnvelope(std::array<EnvelopePoint, 12>& envelope, Loading& in)
{
    for (EnvelopePoint& point : envelope) {
        point.x = in.u16();
        point.y = in.u16();
    }
}

void readInstrumentHeader(Instrument& instrument, Loading& in)
{
    in.u32(); // sample header size: every sample header is taken as 40 bytes
    in.read(instrument.keymap.data(), 96);
    readEnvelope(instrument.volumeEnvelope, in);
    readEnvelope(instrument.panningEnvelope, in);
    instrument.volumePointCount = in.u8();
    instrument.panningPointCount = in.u8();
    instrument.volumeSustainPoint = in.u8();
    instrument.volumeLoopStart = in.u8();
    instrument.volumeLoopEnd = in.u8();
    instrument.panningSustainPoint = in.u8();
    instrument.panningLoopStart = in.u8();
    instrument.panningLoopEnd = in.u8();
    instrument.volumeEnvelopeFlags = in.u8();
    instrument.panningEnvelopeFlags = in.u8();
    instrument.vibratoType = in.u8();
    instrument.vibratoSweep = in.u8();
    instrument.vibratoDepth = in.u8();
    instrument.vibratoRate = in.u8();
    instrument.fadeout = static_cast<std::uint16_t>(in.u16() * 2);
    if (instrument.volumePointCount < 2)
        instrument.volumeEnvelopeFlags = 0;
    if (instrument.panningPointCount < 2)
        instrument.panningEnvelopeFlags = 0;
}

// Byte counts to frames, and the loop made to fit the sample.
void normaliseLoop(Sample& sample, std::uint8_t type)
{
    sample.loopMode = 1;
    sample.bits = 8;
    if (type & typeForwardLoop)
        sample.loopMode = 2;
    if (type & typePingPongLoop)
        sample.loopMode = 4;
    if (type & type16Bit)
        sample.bits = 16;
    if (sample.loopMode == 1) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
    }
    if (sample.bits == 16) {
        sample.length /= 2;
        sample.loopStart /= 2;
        sample.loopLength /= 2;
    }
    // A loop reaching past the end is cut to the sample; one left without
    // length becomes no loop below.
    sample.loopStart = std::min(sample.loopStart, sample.length);
    sample.loopLength = std::min(sample.loopLength, sample.length - sample.loopStart);
    if (sample.loopLength == 0) {
        sample.loopStart = 0;
        sample.loopLength = sample.length;
        sample.loopMode = 1;
    }
}

// What a sample's stored data is: its byte count and how to decode it.
struct SampleHeader {
    bool adpcm;
    // Frames written behind the loop's end: what the level's interpolation
    // reads there, one for the intro's linear reads, two for the full
    // level's cubic.
    std::uint32_t guardFrames;
};

bool readSampleHeader(Sample& sample, SampleHeader& header, Loading& in, PlayLevel level)
{
    sample.length = in.u32();
    sample.loopStart = in.u32();
    sample.loopLength = in.u32();
    sample.volume = in.u8();
    sample.finetune = static_cast<std::int8_t>(in.u8());
    std::uint8_t type = in.u8();
    normaliseLoop(sample, type);
    sample.panning = in.u8();
    sample.relativeNote = static_cast<std::int8_t>(in.u8());
    std::uint8_t reserved = in.u8();
    in.skip(22); // name
    // ADPCM (an extension some trackers write, marked in the reserved byte)
    // packs 8-bit samples only; the intro's level keeps to the format's own.
    header.adpcm = reserved == adpcmMark && sample.bits == 8;
    header.guardFrames = level == PlayLevel::full ? 2 : 1;
    if (header.adpcm && level == PlayLevel::intro)
        return in.reject(LoadError::packedSample);
    if (sample.length >= maxSampleFrames)
        return in.reject(LoadError::sampleTooLong, sample.length, maxSampleFrames - 1);
    if (sample.length > 0) {
        // Two zero frames before the data, then length + 8 values.
        if (!in.allocate((std::uint64_t{sample.length} + 10) * sizeof(std::int16_t)))
            return false;
        sample.storage.assign(sample.length + 10, 0);
        sample.data = sample.storage.data() + 2;
    }
    return true;
}

// ADPCM: 16 signed byte steps, then one 4-bit step index a frame, low
// nibble first; the frames are the running sum (as the extension's
// description gives it).
void decodeAdpcm(Sample& sample, Loading& in)
{
    std::int8_t steps[16]{};
    in.read(steps, 16);
    std::vector<std::uint8_t> nibbles((sample.length + 1) / 2, 0);
    in.read(nibbles.data(), static_cast<std::int32_t>(nibbles.size()));
    std::int8_t value = 0;
    for (std::uint32_t i = 0; i < sample.length; ++i) {
        std::uint8_t b = nibbles[i / 2];
        value = static_cast<std::int8_t>(value + steps[i % 2 ? b >> 4 : b & 15]);
        sample.data[i] = static_cast<std::int16_t>(value * 256);
    }
}

void readSampleData(Sample& sample, const SampleHeader& header, Loading& in)
{
    if (sample.length == 0) {
        sample.bits = 16; // as every loaded sample has, though there is no data
        return;
    }
    std::int16_t* data = sample.data;
    if (header.adpcm) {
        decodeAdpcm(sample, in);
    } else {
        std::uint32_t byteCount = sample.length * sample.bits / 8;
        std::vector<std::uint8_t> bytes(byteCount, 0);
        in.read(bytes.data(), static_cast<std::int32_t>(byteCount));
        std::uint16_t sum = 0; // delta decoding runs modulo 2^16
        for (std::uint32_t i = 0; i < sample.length; ++i) {
            std::uint16_t value = sample.bits == 8 ? static_cast<std::uint16_t>(bytes[i] << 8)
                                                   : static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
            sum = static_cast<std::uint16_t>(sum + value);
            data[i] = static_cast<std::int16_t>(sum);
        }
    }
    sample.bits = 16;
    // Behind the loop's end: the loop's first frames again, or its last ones mirrored.
    std::uint32_t loopEnd = sample.loopStart + sample.loopLength;
    for (std::uint32_t k = 0; k < header.guardFrames; ++k) {
        if (sample.loopMode == 2)
            data[loopEnd + k] = data[sample.loopStart + k % sample.loopLength];
        else if (sample.loopMode == 4)
            data[loopEnd + k] = data[loopEnd - 1 - k % sample.loopLength];
    }
}

// The instrument's headers and its sample headers; the data is read after.
bool readInstrumentHeaders(Instrument& instrument, std::vector<SampleHeader>& headers, Loading& in, PlayLevel level)
{
    std::int64_t start = in.tell();
    std::uint32_t headerSize = in.u32();
    in.skip(23); // name and type
    std::uint16_t sampleCount = in.u16();
    const int limit = level == PlayLevel::intro ? introSampleLimit : fullSampleLimit;
    if (sampleCount > limit)
        return in.reject(LoadError::tooManySamples, sampleCount, limit);
    instrument.sampleCount = sampleCount;
    instrument.samples.assign(std::max<std::size_t>(introSampleLimit, sampleCount), &emptySample);
    if (sampleCount == 0) {
        in.seekTo(start + headerSize);
        return true;
    }
    readInstrumentHeader(instrument, in);
    in.seekTo(start + headerSize);

    if (!in.allocate(std::uint64_t{sampleCount} * sizeof(Sample)))
        return false;
    instrument.ownedSamples.resize(sampleCount);
    headers.assign(sampleCount, SampleHeader{});
    for (int i = 0; i < sampleCount; ++i) {
        Sample& sample = instrument.ownedSamples[static_cast<std::size_t>(i)];
        in.failure.sample = i;
        if (!readSampleHeader(sample, headers[static_cast<std::size_t>(i)], in, level))
            return false;
        instrument.samples[static_cast<std::size_t>(i)] = &sample;
    }
    return true;
}

void readInstrumentData(Instrument& instrument, const std::vector<SampleHeader>& headers, Loading& in)
{
    for (std::size_t i = 0; i < instrument.ownedSamples.size(); ++i)
        readSampleData(instrument.ownedSamples[i], headers[i], in);
}

bool readInstruments(Song& song, Loading& in, std::vector<std::vector<SampleHeader>>& headers, bool withData)
{
    if (!in.allocate(std::uint64_t(song.instrumentCount) * (sizeof(Instrument) + sizeof(headers[0]))))
        return false;
    song.instruments.resize(static_cast<std::size_t>(song.instrumentCount));
    headers.resize(song.instruments.size());
    for (std::size_t i = 0; i < song.instruments.size(); ++i) {
        in.failure.instrument = static_cast<std::int32_t>(i + 1);
        if (!readInstrumentHeaders(song.instruments[i], headers[i], in, song.level))
            return false;
        if (withData)
            readInstrumentData(song.instruments[i], headers[i], in);
    }
    in.failure.instrument = 0;
    in.failure.sample = 0;
    return true;
}

} // namespace

bool parseXm(Song& song, SongFile* file, LoadFailure& failure)
{
    failure = LoadFailure{};
    Loading in{file, failure};
    char head[xmSignatureBytes]{};
    in.seekTo(0);
    in.read(head, xmSignatureBytes);
    if (std::memcmp(head, xmSignature, xmSignatureBytes) != 0)
        return in.reject(LoadError::noSignature);
    in.seekTo(58);
    std::uint16_t version = in.u16();
    if (version < oldestVersion || version > xmVersion)
        return in.reject(LoadError::unsupportedVersion, version, xmVersion);
    song.tickHandler = song.level == PlayLevel::full ? advanceFullTick : advanceTick;
    song.defaultGlobalVolume = 64;

    int storedPatterns = 0;
    if (!readHeader(song, in, storedPatterns))
        return false;
    std::vector<std::vector<SampleHeader>> headers;
    if (version < xmVersion) {
        if (!readInstruments(song, in, headers, false) || !readPatterns(song, in, storedPatterns, version))
            return false;
        for (std::size_t i = 0; i < song.instruments.size(); ++i)
            readInstrumentData(song.instruments[i], headers[i], in);
    } else if (!readPatterns(song, in, storedPatterns, version) || !readInstruments(song, in, headers, true)) {
        return false;
    }
    failure = LoadFailure{};
    return true;
}

Song* loadSong(const char* name, PlayLevel level)
{
    lastFailure = LoadFailure{};
    SongFile* file = songFileOpen(name);
    if (!file) {
        lastFailure.error = LoadError::notOpened;
        return nullptr;
    }
    Song* song = nullptr;
    bool parsed = false;
    try {
        song = new Song{};
        song->level = level;
        parsed = parseXm(*song, file, lastFailure);
    } catch (const std::bad_alloc&) {
        lastFailure.error = LoadError::outOfMemory;
    }
    songFileClose(file);
    if (!parsed) {
        freeSong(song);
        return nullptr;
    }
    return song;
}

LoadFailure lastLoadFailure()
{
    return lastFailure;
}

namespace {

std::string where(const LoadFailure& f)
{
    return "instrument " + std::to_string(f.instrument) + ", sample " + std::to_string(f.sample);
}

std::string hex4(std::int64_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value & 0xFFFF));
    return text;
}

} // namespace

std::string describeLoadFailure(const LoadFailure& f)
{
    const std::string found = std::to_string(f.found);
    const std::string limit = std::to_string(f.limit);
    switch (f.error) {
    case LoadError::none:
        return "loaded";
    case LoadError::notOpened:
        return "cannot be opened";
    case LoadError::noSignature:
        return "not an XM file: no 'Extended Module: ' signature";
    case LoadError::unsupportedVersion:
        return "XM version " + hex4(f.found) + "; this player reads versions 0x0102 to " + hex4(f.limit) +
            " (save it again as XM from the tracker)";
    case LoadError::tooManyChannels:
        return limit + " channels at most; this file has " + found;
    case LoadError::songTooLong:
        return "song length " + found + "; this player plays at most " + limit + " orders";
    case LoadError::ordersNotStored:
        return "song length " + found + ", but the header stores only " + limit + " orders";
    case LoadError::tooManyInstruments:
        return found + " instruments; this player holds at most " + limit;
    case LoadError::noTempo:
        return "default BPM " + found + "; the tempo must be at least 1";
    case LoadError::truncated:
        return "the file ends before pattern " + std::to_string(f.pattern);
    case LoadError::patternHeaderLength:
        return "pattern " + std::to_string(f.pattern) + " has a " + found + "-byte header; its fields need " + limit +
            " bytes";
    case LoadError::tooManySamples:
        return "instrument " + std::to_string(f.instrument) + " has " + found + " samples; this level plays at most " +
            limit + (f.limit == introSampleLimit ? " (the full level, xm2wav --full, plays it)" : "");
    case LoadError::sampleTooLong:
        return where(f) + " has " + found + " frames; this player plays at most " + limit;
    case LoadError::packedSample:
        return where(f) + " is packed (ADPCM); the intro's level reads only unpacked samples (the full level, " +
            "xm2wav --full, plays it)";
    case LoadError::tooLarge:
        return "its patterns and samples need more than " + std::to_string(f.limit >> 20) +
            " MB; this player holds at most that";
    case LoadError::outOfMemory:
        return "out of memory while loading it";
    }
    return "rejected";
}

bool freeSong(Song* song)
{
    if (!song)
        return false;
    stopSong(song);
    // A voice left sounding on one of its samples would read them once freed.
    for (const Instrument& instrument : song->instruments)
        for (const Sample& sample : instrument.ownedSamples)
            for (int i = 0; i < mixedVoiceCount; ++i)
                if (mixer.voices[i].sample == &sample)
                    mixer.voices[i].sample = nullptr;
    delete song;
    return true;
}
