/*
 * Reads single numbers straight out of a QuickTime movie's header by walking its tree of atoms
 * with plain file reads. Public functions open the file by path, take its length as the outer
 * range, find "moov" in it and then search inside the range that each find gives back. The helpers
 * share no state but the file position, so they seek before they read an atom. What cannot be
 * opened, found or read in full comes back as an empty optional, false or 0, not as an error.
 */
#include "platform/client/server/MovieHeaderFields.h"

#include "platform/client/server/LocalInput.h"
#include "platform/mediatypes/FrameUnits.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <string_view>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace LobrinServer {
namespace {

struct FileCloser
{
    void operator()(FILE* file) const { fclose(file); }
};

/// Null unless the path names a regular file when it is open.
FILE* OpenForReading(const std::string& path)
{
    // The descriptor belongs to the stream once fdopen succeeds, and FileCloser's fclose then
    // closes both; only when fdopen fails must it be closed by hand.
    const int file = OpenMovieFile(path.c_str());
    FILE* stream = file >= 0 ? fdopen(file, "rb") : nullptr;
    if (file >= 0 && !stream) {
        close(file);
    }
    return stream;
}

// Takes at most 8 bytes, since earlier ones would be shifted out: 00 00 02 58 gives 600.
uint64_t ReadBigEndian(const uint8_t* bytes, size_t size)
{
    uint64_t value = 0;
    for (size_t at = 0; at < size; ++at) {
        value = value << 8 | bytes[at];
    }
    return value;
}

/// Finds the atom `type` among those from `start` to `end`, and gives where its body lies.
bool FindAtom(FILE* file, uint64_t start, uint64_t end, const char (&type)[5], uint64_t& body,
              uint64_t& bodyEnd)
{
    // Bounds the walk over siblings, so that a file of countless tiny atoms cannot hold the caller
    // for long.
    constexpr int kMostAtoms = 256;
    uint64_t at = start;
    for (int atoms = 0; atoms < kMostAtoms && at + 8 <= end; ++atoms) {
        uint8_t header[16];
        if (fseeko(file, off_t(at), SEEK_SET) != 0 || fread(header, 1, 8, file) != 8) {
            return false;
        }
        uint64_t size = ReadBigEndian(header, 4);
        uint64_t headerSize = 8;
        // A 32-bit size of 1 means that the real size follows the type in 64 bits, which makes the
        // header 16 bytes long.
        if (size == 1) {
            if (fread(header + 8, 1, 8, file) != 8) {
                return false;
            }
            size = ReadBigEndian(header + 8, 8);
            headerSize = 16;
        } else if (size == 0) {
            // A size of 0 means that the atom runs to the end of the range.
            size = end - at;
        }
        // The size counts the header too, so a smaller one would put the body's end before its
        // start, or keep the walk in place. Comparing with what is left, rather than adding to
        // `at`, keeps a huge 64-bit size from wrapping round.
        if (size < headerSize || size > end - at) {
            return false;
        }
        if (std::string_view(reinterpret_cast<const char*>(header + 4), 4) == type) {
            // An atom at 100 of size 24 with a short header gives a body from 108 to 124.
            body = at + headerSize;
            bodyEnd = at + size;
            return true;
        }
        at += size;
    }
    return false;
}

/// The body of a header atom of `type` below the one that begins at `body`, read for `size`
/// bytes at most; empty when the atom is missing.
std::vector<uint8_t> ReadHeader(FILE* file, uint64_t body, uint64_t bodyEnd, const char (&type)[5],
                                size_t size)
{
    uint64_t header = 0;
    uint64_t headerEnd = 0;
    std::vector<uint8_t> bytes(size);
    if (!FindAtom(file, body, bodyEnd, type, header, headerEnd) ||
        fseeko(file, off_t(header), SEEK_SET) != 0) {
        return {};
    }
    // Shrinks to what was really read, so that ReadField can tell a field cut off by a short atom
    // from one that is zero.
    bytes.resize(fread(bytes.data(), 1, std::min<uint64_t>(size, headerEnd - header), file));
    return bytes;
}

/// A value of a full atom's body, which version 1 moves on by `wider` bytes.
std::optional<uint32_t> ReadField(const std::vector<uint8_t>& body, size_t at, size_t wider)
{
    const size_t from = !body.empty() && body[0] == 1 ? at + wider : at;
    return body.size() >= from + 4 ? std::optional(uint32_t(ReadBigEndian(&body[from], 4)))
                                   : std::nullopt;
}

} // namespace

// Gives `missing` only where the track is found but has no `parent` atom. With no such track, or
// with `parent` there but `type` absent or too short, the result is empty.
std::optional<uint32_t> ReadTrackField(const std::string& path, int trackId,
                                       const char (&parent)[5], const char (&type)[5], size_t at,
                                       size_t wider, std::optional<uint32_t> missing)
{
    constexpr size_t kTrackIdAt = 12;
    constexpr size_t kWiderTimes = 8;
    const std::unique_ptr<FILE, FileCloser> file(OpenForReading(path));
    uint64_t movie = 0;
    uint64_t movieEnd = 0;
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0 ||
        !FindAtom(file.get(), 0, uint64_t(ftello(file.get())), "moov", movie, movieEnd)) {
        return std::nullopt;
    }
    uint64_t track = 0;
    uint64_t trackEnd = 0;
    // Each search starts at the end of the track before it, also after `continue`.
    for (uint64_t from = movie; FindAtom(file.get(), from, movieEnd, "trak", track, trackEnd);
         from = trackEnd) {
        const std::vector<uint8_t> header = ReadHeader(file.get(), track, trackEnd, "tkhd", 32);
        // An unreadable track header gives an empty optional, which is unequal to every number, so
        // that track is passed over.
        if (ReadField(header, kTrackIdAt, kWiderTimes) != uint32_t(trackId)) {
            continue;
        }
        uint64_t body = 0;
        uint64_t bodyEnd = 0;
        return FindAtom(file.get(), track, trackEnd, parent, body, bodyEnd)
                   ? ReadField(ReadHeader(file.get(), body, bodyEnd, type, 32), at, wider)
                   : missing;
    }
    return std::nullopt;
}

std::optional<uint32_t> ReadMediaTimeScale(const std::string& path, int trackId)
{
    // Version and flags take 4 bytes and two times 4 each, hence 12; in version 1 the times take 8
    // each, hence 20.
    constexpr size_t kTimeScaleAt = 12;
    constexpr size_t kWiderTimes = 8;
    return ReadTrackField(path, trackId, "mdia", "mdhd", kTimeScaleAt, kWiderTimes, std::nullopt);
}

// Turns "file:/a/b.mov" into "/a/b.mov", which can be opened as a plain file; a null url gives an
// empty path.
std::string PathOf(const AVFormatContext& input)
{
    constexpr std::string_view kProtocol = "file:";
    std::string_view path = input.url ? input.url : "";
    if (path.starts_with(kProtocol)) {
        path.remove_prefix(kProtocol.size());
    }
    return std::string(path);
}

// Tells a fragmented movie by an "mvex" atom inside "moov"; a file that cannot be opened counts as
// not fragmented.
bool IsFragmented(const AVFormatContext& input)
{
    const std::unique_ptr<FILE, FileCloser> file(OpenForReading(PathOf(input)));
    uint64_t movie = 0;
    uint64_t movieEnd = 0;
    uint64_t extends = 0;
    uint64_t extendsEnd = 0;
    return file && fseeko(file.get(), 0, SEEK_END) == 0 &&
           FindAtom(file.get(), 0, uint64_t(ftello(file.get())), "moov", movie, movieEnd) &&
           FindAtom(file.get(), movie, movieEnd, "mvex", extends, extendsEnd);
}

// The result is in units of `timeScale`. As 0 also stands for failure, a caller cannot tell that
// from a poster at the movie's start.
int32_t ReadPosterTime(const std::string& path, int32_t timeScale)
{
    const std::unique_ptr<FILE, FileCloser> file(OpenForReading(path));
    uint64_t movie = 0;
    uint64_t movieEnd = 0;
    uint64_t header = 0;
    uint64_t headerEnd = 0;
    if (!file || timeScale <= 0 || fseeko(file.get(), 0, SEEK_END) != 0 ||
        !FindAtom(file.get(), 0, uint64_t(ftello(file.get())), "moov", movie, movieEnd) ||
        !FindAtom(file.get(), movie, movieEnd, "mvhd", header, headerEnd)) {
        return 0;
    }
    // Version 1 has 64-bit times and durations; the poster time follows the matrix either way.
    std::array<uint8_t, 100> bytes{};
    const size_t read =
        fseeko(file.get(), off_t(header), SEEK_SET) == 0
            ? fread(bytes.data(), 1, std::min<uint64_t>(bytes.size(), headerEnd - header),
                    file.get())
            : 0;
    // Zeroed bytes make this defined even when nothing was read; the length check below then
    // returns 0.
    const bool isLong = bytes[0] == 1;
    const size_t scaleAt = isLong ? 20 : 12;
    // Three fields before it are 4 bytes wider in version 1, so 80 becomes 92, and its last byte
    // still fits in the 100 read. Only two of them precede the scale, which moves by 8.
    const size_t posterAt = isLong ? 92 : 80;
    if (read < posterAt + 4) {
        return 0;
    }
    const uint64_t movieScale = ReadBigEndian(&bytes[scaleAt], 4);
    const uint64_t poster = ReadBigEndian(&bytes[posterAt], 4);
    if (movieScale == 0) {
        return 0;
    }
    const uint64_t time =
        zelmediatypes::ToTrackTime(uint32_t(poster), uint32_t(movieScale), uint32_t(timeScale));
    return time <= INT32_MAX ? int32_t(time) : 0;
}

} // namespace LobrinServer
