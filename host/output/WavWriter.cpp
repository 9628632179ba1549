/*
 * Builds a complete header from the sample count alone and then turns channel vectors into
 * interleaved bytes, so nothing already written has to be revisited. The header goes out first,
 * and the samples written after it must add up to the count it was given, because its sizes are
 * fixed by then.
 */
#include "host/output/WavWriter.h"

namespace Solvane {
namespace {

constexpr uint16_t kFormatIeeeFloat = 3;
constexpr uint32_t kSizeIsInDs64 = 0xFFFFFFFF;

/// The numbers little-endian, each as wide as its type.
template <class... Numbers>
std::string Pack(Numbers... numbers)
{
    std::string bytes;
    (bytes.append(reinterpret_cast<const char*>(&numbers), sizeof numbers), ...);
    return bytes;
}

std::string Chunk(const char* name, const std::string& content)
{
    // The size leaves out the eight bytes of name and size. No pad byte follows, as RIFF wants
    // after odd content: the contents built here are 18, 4 and 28 bytes long.
    return name + Pack(uint32_t(content.size())) + content;
}

} // namespace

std::string MakeWavHeader(const WavFormat& format)
{
    constexpr uint16_t kBitsPerSample = 8 * sizeof(float);
    constexpr uint16_t kExtensionSize = 0;
    constexpr uint64_t kRoomForHeader = 256;

    const auto frameBytes = uint32_t(format.channels * sizeof(float));
    const uint64_t dataBytes = format.sampleCount * frameBytes;
    // The margin keeps the form size, which counts the chunks as well as the data, within 32 bits
    // too. In stereo a frame is 8 bytes, so 536870879 samples still give RIFF and one more gives
    // RF64.
    const bool isLarge = dataBytes > UINT32_MAX - kRoomForHeader;
    const auto narrow = [&](uint64_t size) { return isLarge ? kSizeIsInDs64 : uint32_t(size); };

    const std::string chunks =
        Chunk("fmt ", Pack(kFormatIeeeFloat, format.channels, format.sampleRate,
                           format.sampleRate * frameBytes, uint16_t(frameBytes), kBitsPerSample,
                           kExtensionSize)) +
        Chunk("fact", Pack(narrow(format.sampleCount))) + "data" + Pack(narrow(dataBytes));

    const auto makeForm = [&](uint64_t formBytes) {
        constexpr uint32_t kTableEntries = 0;
        const std::string sizes =
            Chunk("ds64", Pack(formBytes, dataBytes, format.sampleCount, kTableEntries));
        return "WAVE" + (isLarge ? sizes : "") + chunks;
    };
    // The numbers have fixed widths, so a form built with 0 is as long as the final one. For RIFF
    // that is 50 bytes plus the data.
    const uint64_t formBytes = makeForm(0).size() + dataBytes;
    return (isLarge ? "RF64" : "RIFF") + Pack(narrow(formBytes)) + makeForm(formBytes);
}

void WriteWavSamples(const std::vector<std::vector<float>>& channels, OutputFile& file)
{
    // Sized by the first channel: there must be at least one, and none may be longer. In stereo,
    // sample 3 of channel 1 lands at index 7.
    std::vector<float> interleaved(channels.size() * channels.front().size());
    for (size_t channel = 0; channel < channels.size(); ++channel) {
        for (size_t i = 0; i < channels[channel].size(); ++i) {
            interleaved[i * channels.size() + channel] = channels[channel][i];
        }
    }
    file.Write(
        {reinterpret_cast<const uint8_t*>(interleaved.data()), interleaved.size() * sizeof(float)});
}

} // namespace Solvane
