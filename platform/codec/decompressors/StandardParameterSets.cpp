// libavformat knows the parameter sets of the AVC-Intra classes, but hands them out only for a
// track that it has opened. So it is shown the header of a movie with one such track and no
// samples.
#include "platform/codec/decompressors/AvcIntraDecompressor.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>

namespace Varnel {
namespace {

struct TableEntry
{
    int32_t index;
    const char* codec;
    int width;
    int height;
    bool isInterlaced;
};

constexpr TableEntry kTable[] = {
    {3, "ai5q", 960, 720, false},    {4, "ai5p", 960, 720, false},
    {6, "ai56", 1440, 1080, true},   {7, "ai53", 1440, 1080, false},
    {8, "ai55", 1440, 1080, true},   {9, "ai52", 1440, 1080, false},
    {13, "ai1q", 1280, 720, false},  {14, "ai1p", 1280, 720, false},
    {16, "ai12", 1920, 1080, false}, {17, "ai15", 1920, 1080, true},
    {18, "ai13", 1920, 1080, false}, {19, "ai16", 1920, 1080, true},
};

std::string Word(size_t value)
{
    return FourCCToText(static_cast<uint32_t>(value));
}

std::string Zeros(size_t count)
{
    return std::string(count, '\0');
}

// The size counts the 8 bytes of size and type too, so a "fiel" atom with a body of 2 bytes says
// 10.
std::string Atom(const char* type, const std::string& body)
{
    return Word(8 + body.size()) + type + body;
}

std::string MovieHeaderFor(const TableEntry& entry)
{
    constexpr size_t kFirstReference = 1;
    constexpr size_t kDepth24WithoutPalette = 0x0018FFFF;
    // Braces make a string of these two byte values; parentheses would repeat one character.
    const std::string fields = entry.isInterlaced ? std::string{2, 1} : std::string{1, 0};
    // The fixed fields take 78 bytes after the atom's own 8, so "fiel" starts at byte 86; the
    // counts of zeros must keep to that. Width and height share one word: 1440 by 1080 is
    // 0x05A00438.
    const std::string description =
        Atom(entry.codec, Zeros(4) + Word(kFirstReference) + Zeros(16) +
                              Word(entry.width << 16 | entry.height) + Zeros(46) +
                              Word(kDepth24WithoutPalette) + Atom("fiel", fields));
    const std::string tables = Atom("stbl", Atom("stsd", Zeros(4) + Word(1) + description));
    const std::string handler = Atom("hdlr", Zeros(4) + "mhlrvide" + Zeros(12));
    return Atom("moov", Atom("trak", Atom("mdia", handler + Atom("minf", tables))));
}

// Copies at most what is left and moves the view on, so that the next call continues there; an
// empty view is reported as the end of the file, not as 0.
int ReadFromText(void* opaque, uint8_t* buffer, int size)
{
    std::string_view& rest = *static_cast<std::string_view*>(opaque);
    const size_t count = rest.copy(reinterpret_cast<char*>(buffer), static_cast<size_t>(size));
    rest.remove_prefix(count);
    return count ? static_cast<int>(count) : AVERROR_EOF;
}

void FreeInput(AVIOContext** input)
{
    // Freeing the context leaves its buffer alone, and libavformat may have replaced the first
    // one, so the current one is freed here.
    av_freep(&(*input)->buffer);
    avio_context_free(input);
}

} // namespace

// Empty when the index is not in the table or the header cannot be opened; throws std::bad_alloc
// when a context cannot be had.
std::vector<uint8_t> StandardParameterSets(int32_t tableIndex)
{
    const auto* entry = std::ranges::find(kTable, tableIndex, &TableEntry::index);
    if (entry == std::end(kTable))
        return {};
    const std::string header = MovieHeaderFor(*entry);
    std::string_view rest = header;

    constexpr int kBufferSize = 4096;
    auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
    const std::unique_ptr<AVIOContext, Libav::Deleter<FreeInput>> input(
        buffer ? avio_alloc_context(buffer, kBufferSize, 0, &rest, ReadFromText, nullptr, nullptr)
               : nullptr);
    AVFormatContext* opened = input ? avformat_alloc_context() : nullptr;
    if (!opened)
        throw std::bad_alloc();
    opened->pb = input.get();
    if (avformat_open_input(&opened, "", av_find_input_format("mov"), nullptr) < 0)
        return {};

    // Owned only from here, since a failed open has already freed the context. Being declared
    // after the input, the movie is closed before the input goes.
    const std::unique_ptr<AVFormatContext, Libav::Deleter<avformat_close_input>> movie(opened);
    if (movie->nb_streams == 0)
        return {};
    const AVCodecParameters& codec = *movie->streams[0]->codecpar;
    // Copied, because the extradata is freed with the movie.
    return {codec.extradata, codec.extradata + codec.extradata_size};
}

} // namespace Varnel
