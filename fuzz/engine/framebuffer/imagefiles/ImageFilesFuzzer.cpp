// Reads any bytes as a bitmap or a TGA file. A bitmap that loads must survive being written.
#include "engine/framebuffer/imagefiles/CUlBMPFileIO.h"
#include "engine/framebuffer/imagefiles/ReadTGAFile.h"
#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"
#include "tests/support/Scratch.h"

#include <cstring>

using Kestrine::CUlHeapBuffer;

// Rows are compared one at a time through their own pointers, over width times 4 bytes, so padding
// between rows cannot cause a difference.
static void CheckRoundTrip(const CUlImageFileIO::Frame& frame)
{
    const CUlBMPFileIO bitmaps;
    CUlHeapBuffer written;
    if (!bitmaps.Write(written, frame, nullptr))
        __builtin_trap();
    const auto again = bitmaps.Read(written, nullptr, {}, true);
    for (uint32_t y = 0; y < frame.GetHeight(); ++y) {
        if (std::memcmp(again->GetConstRows()[y], frame.GetConstRows()[y], frame.GetWidth() * 4))
            __builtin_trap();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Larger bitmaps are still read once, but not written or read again, which bounds the time
    // spent on an input.
    constexpr uint64_t kLargestWritten = 1 << 16;
    // libFuzzer forbids changing its input, so nothing may write through this buffer despite the
    // cast.
    const CUlHeapBuffer file(const_cast<uint8_t*>(data), size, size);
    if (const CUlBMPFileIO bitmaps; bitmaps.CanRead(file)) {
        const auto frame = bitmaps.Read(file, nullptr, {}, true);
        if (frame && frame->GetImageSize() <= kLargestWritten) {
            CheckRoundTrip(*frame);
            FrameBufferRenderKey key;
            key.precision = FrameBufferRenderKey::Precision::Float32;
            // Takes the path to float pixels; the result is not looked at.
            bitmaps.Read(file, nullptr, key, false);
        }
        return 0;
    }

    // Only input that the bitmap reader declines gets here. The TGA reader takes a path, so the
    // bytes go through a scratch file that each input overwrites.
    const auto path = Testing::ProcessScratch() / "picture.tga";
    Testing::WriteFile(path, std::span(data, size));
    CUlSimpleFrameBuffer frame;
    ReadTGAFile(frame, path.c_str());
    return 0;
}
