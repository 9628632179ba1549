#include "Src/native/look/CameraLook.h"

#include "engine/look/grading/CGrading.h"
#include "platform/container/atoms/ByteReader.h"
#include "platform/core/AllocationFailures.h"

#include <bit>
#include <memory>

namespace {

constexpr uint32_t kLeastHeaderSize = 29;
constexpr uint32_t kMaxCubeSize = 254;
constexpr size_t kChannels = 3;
constexpr size_t kSourceTripleSize = kChannels * sizeof(uint16_t);

/// Blue varies fastest.
struct CameraCube
{
    uint32_t size;
    double divisor;
    double scale;
    double offset;
    QT::Bytes triples;
};

/// The start of the engine's binary LUT record. Float triples follow, red varying fastest.
struct LutRecordHeader
{
    char tag[4] = {'Z', 'Q', 'R', '3'};
    uint32_t size;
    uint64_t channelCount = kChannels;
    float domainMinimum[kChannels] = {0, 0, 0};
    float domainMaximum[kChannels] = {1, 1, 1};
};
static_assert(sizeof(LutRecordHeader) == 40);

std::optional<CameraCube> ReadCameraCube(QT::Bytes block)
{
    QT::ByteReader header(block);
    const uint64_t headerSize = header.U32();
    const bool isTagged = std::ranges::equal(header.Take(4), std::string_view("ALOK"));
    header.Skip(4);
    CameraCube cube{};
    cube.divisor = std::max(header.U32(), 1u);
    cube.scale = std::bit_cast<float>(header.U32());
    cube.offset = std::bit_cast<float>(header.U32());
    cube.size = header.U16();

    QT::ByteReader values(block);
    values.Skip(headerSize);
    cube.triples = values.Take(uint64_t{cube.size} * cube.size * cube.size * kSourceTripleSize);
    // Also false for a scale or an offset that is not a number, which would blank every frame.
    const bool fitsFloats =
        std::abs(UINT16_MAX / cube.divisor * cube.scale) + std::abs(cube.offset) <= FLT_MAX;
    if (!isTagged || headerSize < kLeastHeaderSize || cube.size < Kestrine::CUl3DLUT::kMinSize ||
        cube.size > kMaxCubeSize || !values.Ok() || !fitsFloats) {
        return std::nullopt;
    }
    return cube;
}

/// Every byte of it is written: for a cube of 254 points, zeros written first would be 187 MiB.
struct LutRecord
{
    std::unique_ptr<uint8_t[]> bytes;
    size_t size;
};

LutRecord MakeLutRecord(const CameraCube& cube)
{
    const size_t n = cube.size;
    const LutRecordHeader header{.size = cube.size};
    LutRecord record{.size = sizeof header + n * n * n * kChannels * sizeof(float)};
    record.bytes = std::make_unique_for_overwrite<uint8_t[]>(record.size);
    std::memcpy(record.bytes.get(), &header, sizeof header);

    QT::ByteReader source(cube.triples);
    for (size_t index = 0; index < n * n * n; ++index) {
        float triple[kChannels];
        for (float& value : triple) {
            value = float(source.U16() / cube.divisor * cube.scale + cube.offset);
        }
        const size_t red = index / (n * n);
        const size_t green = index / n % n;
        const size_t blue = index % n;
        const size_t place = (blue * n + green) * n + red;
        std::memcpy(&record.bytes[sizeof header + place * sizeof triple], triple, sizeof triple);
    }
    return record;
}

} // namespace

CUlString ConvertCameraLook(std::span<const uint8_t> block)
{
    const std::optional<CameraCube> cube = ReadCameraCube(block);
    if (!cube) {
        return {};
    }
    // The engine turns an allocation that fails into a null look or a document cut short.
    const vodurav::utility::AllocationWatch watch;
    // Each form is let go as soon as the next is made: for a cube of 254 points the record takes
    // 187 MiB, the look's table 250 and the document 500.
    std::unique_ptr<Kestrine::CGrading> look;
    {
        const LutRecord record = MakeLutRecord(*cube);
        look = Kestrine::CGrading::CreateFromLut(record.bytes.get(), record.size, {});
    }
    CUlString text = look ? look->TakeLookXml() : CUlString();
    if (watch.SawFailure()) {
        throw std::bad_alloc();
    }
    return text;
}

std::optional<size_t> MeasureCameraLook(std::span<const uint8_t> block)
{
    // Every cube that is read makes a look: its values are finite and its size is a cube's.
    const std::optional<CameraCube> cube = ReadCameraCube(block);
    if (!cube) {
        return 0;
    }
    // The length is that of a small look's document, which an allocation that fails would cut.
    const vodurav::utility::AllocationWatch watch;
    const std::optional<size_t> size = Kestrine::CGrading::MeasureLookXmlOfCube(cube->size);
    if (watch.SawFailure()) {
        throw std::bad_alloc();
    }
    return size;
}
