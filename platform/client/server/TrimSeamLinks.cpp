// The first picture of an HEVC piece that follows another in a copy across seams, marked a broken
// link, and what identifies its sample once so marked.
#include "platform/client/server/TrimSeams.h"

#include <fcntl.h>
#include <functional>
#include <string_view>

namespace LobrinServer {

size_t HevcLengthSize(const AVCodecParameters& parameters)
{
    constexpr int kConfigSize = 23;
    constexpr int kLengthSizeAt = 21;
    if (parameters.codec_id != AV_CODEC_ID_HEVC || !parameters.extradata ||
        parameters.extradata_size < kConfigSize || parameters.extradata[0] != 1) {
        return 0;
    }
    return size_t((parameters.extradata[kLengthSizeAt] & 3) + 1);
}

std::optional<uint64_t> DigestInCopy(const std::string& source, const AVCodecParameters& parameters,
                                     const SeamSample& sample)
{
    const DescriptorCloser file{open(source.c_str(), O_RDONLY | O_CLOEXEC)};
    std::string bytes(sample.size, '\0');
    if (file.descriptor < 0 || !ReadFileAt(file.descriptor, bytes, sample.offset) ||
        (sample.isBrokenLink && !MarkBrokenLink(parameters, bytes))) {
        return std::nullopt;
    }
    return std::hash<std::string_view>{}(bytes);
}

bool MarkBrokenLink(const AVCodecParameters& parameters, std::string& bytes)
{
    constexpr int kCleanRandomAccess = 21;
    constexpr int kBrokenLinkWithLeading = 16;
    const size_t lengthSize = HevcLengthSize(parameters);
    if (lengthSize == 0) {
        return false;
    }
    for (size_t at = 0; at < bytes.size();) {
        if (bytes.size() - at < lengthSize) {
            return false;
        }
        size_t length = 0;
        for (size_t byte = 0; byte < lengthSize; ++byte) {
            length = length << 8 | uint8_t(bytes[at + byte]);
        }
        at += lengthSize;
        if (length == 0 || length > bytes.size() - at) {
            return false;
        }
        const auto header = uint8_t(bytes[at]);
        if (((header >> 1) & 0x3f) == kCleanRandomAccess) {
            // Every slice segment of the picture, whose header follows the unit's two bytes,
            // begins with whether it is the picture's first and then whether the pictures that
            // the decoder holds are to be dropped unshown: the earlier part's are not. A first
            // byte left zero would read as the start of an escape with the bytes after it.
            constexpr size_t kHeaderSize = 2;
            constexpr uint8_t kNoOutputOfPriorPictures = 0x40;
            if (length <= kHeaderSize) {
                return false;
            }
            const auto slice = uint8_t(bytes[at + kHeaderSize]);
            if ((slice & ~kNoOutputOfPriorPictures) == 0) {
                return false;
            }
            bytes[at] = char((header & 0x81) | kBrokenLinkWithLeading << 1);
            bytes[at + kHeaderSize] = char(slice & ~kNoOutputOfPriorPictures);
        }
        at += length;
    }
    return true;
}

} // namespace LobrinServer
