// The engine's own LUT record: a short little-endian header and float RGB triples.
#include "engine/look/lut/readers/LutLayouts.h"
#include "engine/settings/global/DataFileKey.h"

#include <fmt/format.h>

#include <cstring>

namespace Kestrine::LutLayouts {
namespace {

// Filled by copying the file's bytes over it, so the order and width of the fields are the file
// format: 16 bytes, then 24 for the domain.
struct Header
{
    char magic[4];
    uint32_t size;
    uint32_t dimensions;
    uint32_t enciphered;
    // "ULTX" records end their header here.
    float min[3] = {0, 0, 0};
    float max[3] = {1, 1, 1};
};
static_assert(sizeof(Header) == 40);

// The part that all three kinds of record share: the magic and three integers, 16 bytes.
constexpr size_t kShortHeaderSize = offsetof(Header, min);
constexpr size_t kTripleSize = 3 * sizeof(float);

// Deciphers a copy, because the file's bytes are a read-only view and the entries are changed in
// place.
bool SetEncipheredEntries(CUl3DLUT& lut, std::string_view triples)
{
    std::vector<uint8_t> entries(triples.begin(), triples.end());
    return DecipherData(entries) && lut.SetEntries(entries.data());
}

} // namespace

Outcome ReadBinaryRecord(CUl3DLUT& lut, std::string_view bytes, const Options& options)
{
    const bool hasDomain = bytes.starts_with("ZQR2") || bytes.starts_with("ZQR3");
    // Without a known magic the bytes may belong to another layout; once it matches, problems in
    // the header end in a refusal.
    if (bytes.size() <= kShortHeaderSize || !(hasDomain || bytes.starts_with("ULTX")))
        return Outcome::OtherLayout;
    const size_t headerSize = hasDomain ? sizeof(Header) : kShortHeaderSize;
    // Also keeps the substr below within the bytes, as it throws when its start lies past the end.
    if (bytes.size() < headerSize)
        return Refuse(options, fmt::format("its header is cut short at {} bytes", bytes.size()));
    Header header;
    std::memcpy(static_cast<void*>(&header), bytes.data(), headerSize);

    const bool is3D = header.dimensions == 3;
    if (!is3D && header.dimensions != 1)
        return Refuse(options,
                      fmt::format("{} dimensions, where 1 or 3 are read", header.dimensions));
    if (!CUl3DLUT::IsValidSize(header.size, is3D))
        return Refuse(options, SizeOutOfRange(header.size, is3D));
    if (header.enciphered && !bytes.starts_with("ZQR3"))
        return Refuse(options, "only a ZQR3 record may be enciphered");
    // A 33-point cube has 35937 entries and needs 431244 bytes.
    const size_t dataSize = CUl3DLUT::CountEntries(header.size, is3D) * kTripleSize;
    // substr stops at the end of the file, so missing entries show as a shorter view; bytes after
    // the entries are ignored.
    const std::string_view triples = bytes.substr(headerSize, dataSize);
    if (triples.size() < dataSize)
        return Refuse(options, fmt::format("its size {} needs {} bytes of entries, but the file "
                                           "holds {}",
                                           header.size, dataSize, triples.size()));
    if (!lut.Resize(header.size, is3D))
        return Outcome::Failed;

    if (!(header.enciphered ? SetEncipheredEntries(lut, triples) : lut.SetEntries(triples.data())))
        return Outcome::Failed;
    // A record without a domain skips this step, and its header's default bounds go unused.
    return OutcomeOf(!hasDomain ||
                     SetDomainFromFile(lut, {header.min[0], header.min[1], header.min[2], 1.0f},
                                       {header.max[0], header.max[1], header.max[2], 1.0f},
                                       options.why));
}

} // namespace Kestrine::LutLayouts
