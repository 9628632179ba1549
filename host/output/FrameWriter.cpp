/*
 * Turns decoded frames into files, choosing the writer by the extension of the output's name. The
 * PNG writer encodes each frame and commits a file of its own for it, so the frames before a
 * failure remain. The raw writer holds one OutputFile open from its construction, appends every
 * frame to it through WriteRawFrame and commits it in Finish, without which the output is not
 * published.
 */
#include "host/output/FrameWriter.h"

#include "host/output/UsageError.h"
#include "platform/core/Text.h"
#include "platform/foundation/PathUtils.h"
#include "platform/frames/VideoFrames.h"
#include "platform/pixels/FrameFormats.h"
#include "platform/stills/Stills.h"

#include <cstring>
#include <fmt/core.h>
#include <new>
#include <optional>
#include <vector>

namespace Solvane {
namespace {

/// Rows that must be rearranged go out in batches of about this size, which stay in the processor's
/// cache.
constexpr size_t kBatchBytes = 256 << 10;

/// A name with a place for a number. It is never given to printf, so any other '%' is just itself.
struct NumberedName
{
    std::string before;
    size_t digits;
    std::string after;

    static std::optional<NumberedName> Parse(const std::string& pattern)
    {
        constexpr size_t kMostWidthDigits = 2;
        constexpr size_t kNone = std::string::npos;
        // Takes the first '%' that is followed by at most two digits and a 'd', anywhere in the
        // path, folders included. "100%_%04d.png" skips the first '%' and gives "100%_", 4 and
        // ".png"; "%004d" has three digits and is no place for a number.
        for (size_t mark = pattern.find('%'); mark != kNone; mark = pattern.find('%', mark + 1)) {
            const size_t end = pattern.find_first_not_of("0123456789", mark + 1);
            if (end != kNone && pattern[end] == 'd' && end - mark - 1 <= kMostWidthDigits) {
                // The leading "0" lets a plain "%d" through std::stoul, which throws on an empty
                // string; its width becomes 0.
                const std::string width = "0" + pattern.substr(mark + 1, end - mark - 1);
                return NumberedName{pattern.substr(0, mark), std::stoul(width),
                                    pattern.substr(end + 1)};
            }
        }
        return std::nullopt;
    }

    std::string For(int32_t number) const
    {
        // The width is a minimum: with 4 digits, 7 becomes "0007" and 12345 stays whole.
        return fmt::format("{}{:0{}}{}", before, number, digits, after);
    }
};

class PngWriter final : public FrameWriter
{
public:
    explicit PngWriter(const FrameOutput& output)
        : mOutput(output), mName(NumberedName::Parse(output.path))
    {
        // Without a number in the name, each frame would replace the file of the one before. A
        // single frame may do without.
        if (!mName && output.frameCount > 1) {
            throw UsageError(fmt::format("{}: {} frames need %d in the name, for the frame number",
                                         output.path, output.frameCount));
        }
    }

    void Write(int32_t number, const TV::VideoFrameRef& frame) override
    {
        const zelmediatypes::PixelFormat format = frame->GetPixelFormat();
        const std::string formatName = PixelFormatToText(SvPixelFormat{format.GetName()});
        // A pass-through format carries compressed data, so there are no pixels to encode.
        if (format.IsPassThrough()) {
            throw UsageError(
                fmt::format("{}: the format '{}' holds no picture", mOutput.path, formatName));
        }
        KVL::Status why = KVL::kOk;
        const std::vector<uint8_t> png =
            QB::EncodePng(frame, mOutput.keepAlpha && format.HasAlpha(), &why);
        // An empty result means failure in either case; the status separates a lack of memory from
        // a frame that does not decode.
        if (png.empty() && why == KVL::kOutOfMemory) {
            throw std::runtime_error(
                fmt::format("{}: frame {} ('{}') cannot become a picture: the memory for it "
                            "cannot be had",
                            mOutput.source.native(), number, formatName));
        }
        if (png.empty()) {
            throw std::runtime_error(fmt::format("{}: frame {} ('{}') does not decode to a picture",
                                                 mOutput.source.native(), number, formatName));
        }
        // Opened only once the picture is encoded, so a frame that fails leaves an existing file
        // of that name as it was.
        OutputFile file(mName ? mName->For(number) : mOutput.path, mOutput.source);
        file.Write(png);
        file.Commit();
    }

    void Finish() override {}

private:
    const FrameOutput mOutput;
    const std::optional<NumberedName> mName;
};

class RawWriter final : public FrameWriter
{
public:
    // The file is opened here, so an output that cannot be written is reported before the first
    // frame is handed over.
    explicit RawWriter(const FrameOutput& output)
        : mSource(output.source), mFile(output.path, output.source)
    {}

    void Write(int32_t number, const TV::VideoFrameRef& frame) override
    {
        try {
            WriteRawFrame(frame, mFile);
        } catch (const std::bad_alloc&) {
            throw std::runtime_error(
                fmt::format("{}: cannot write frame {}: the memory for it cannot be had",
                            mSource.native(), number));
        }
    }
    void Finish() override { mFile.Commit(); }

private:
    const std::filesystem::path mSource;
    OutputFile mFile;
};

} // namespace

std::unique_ptr<FrameWriter> FrameWriter::Create(const FrameOutput& output)
{
    using namespace vodurav::utility;
    // The extension is folded before the comparison, so "A.PNG" gets PNG files too. Every other
    // name, standard output included, gets raw frames.
    if (FoldCase(KVL::PathUtils::GetExtensionPart(UTF8to16(output.path))) == u".png") {
        return std::make_unique<PngWriter>(output);
    }
    return std::make_unique<RawWriter>(output);
}

void WriteRawFrame(const TV::VideoFrameRef& frame, OutputFile& file)
{
    const zelmediatypes::PixelFormat format = frame->GetPixelFormat();
    const std::span<uint8_t> bytes = QB::GetFrameBytes(frame);
    const SvRect bounds = frame->GetBounds();
    const auto rowBytes = size_t(frame.Query<TV::IPixelLayout>()->GetLineStride());
    const Pixwell::Picture picture = QB::PictureInFrame(bytes.data(), ptrdiff_t(rowBytes), format,
                                                        bounds.Width(), bounds.Height());

    // What follows the last pixel of a v210 row is undefined in the frame, and zero in the file.
    const bool isV210 = format.GetLayout() == zelmediatypes::PixelLayout::V210;
    const size_t usedBytes = isV210 ? PW_GetUsedRowBytes(picture.format, picture.width) : rowBytes;
    // Rows that already lie top first and are used to their full length go out in one piece, with
    // any further planes. Compressed frames take this way too when they are not marked as
    // bottom-up.
    if (!format.IsBottomUp() && usedBytes == rowBytes) {
        file.Write(bytes);
        return;
    }
    if (usedBytes == rowBytes) {
        // The rows go out from where they lie, in the file's order.
        std::vector<std::span<const uint8_t>> rows(size_t(picture.height));
        for (int32_t row = 0; row < picture.height; ++row) {
            rows[size_t(row)] = {picture.Row(row), rowBytes};
        }
        file.Write(rows);
        return;
    }
    // Adding 1 keeps this above zero for rows longer than a batch. Rows of 3456 bytes give 262144
    // / 3456 + 1 = 76 to a batch, so 720 rows go out as nine batches of 76 and a last one of 36.
    // The division needs a rowBytes above zero.
    const auto batchRows = int32_t(kBatchBytes / rowBytes + 1);
    // The vector starts zeroed and only usedBytes of each row are ever copied in, so the row ends
    // stay zero even as the batch is used again.
    std::vector<uint8_t> batch(size_t(std::min(batchRows, picture.height)) * rowBytes);
    for (int32_t first = 0; first < picture.height; first += batchRows) {
        const int32_t rows = std::min(batchRows, picture.height - first);
        for (int32_t row = 0; row < rows; ++row) {
            std::memcpy(&batch[size_t(row) * rowBytes], picture.Row(first + row), usedBytes);
        }
        file.Write(std::span(batch).first(size_t(rows) * rowBytes));
    }
}

} // namespace Solvane
