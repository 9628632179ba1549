// Opens any bytes as a resource pack, and uses the resources that its seed names.
#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"
#include "engine/script/text/fonts/CUlFont.h"
#include "engine/script/text/resources/CUlResourceFile.h"
#include "tests/support/Scratch.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The pack is opened by path, so the bytes must be in the file before it is constructed.
    const std::filesystem::path path = Testing::ProcessScratch() / "pack";
    Testing::WriteFile(path, std::span(data, size));
    CUlResourceFile pack(path.string());

    CUlSimpleFrameBuffer target(true);
    // The size modulo 4 reaches each pairing of the last two arguments: a size of 5 gives 4 and
    // true, 6 gives 3 and false.
    target.Allocate(21, 13, 3 + size % 2, size % 4 < 2);
    target.Clear(0);
    if (const CUlSimpleFrameBuffer* image = pack.GetImageOrNotFound("icon"))
        target.Blit(*image, image->GetExtent(), {-1, 2}, nullptr, true);

    // A resource cannot hold more bytes than the whole pack, so a larger claim is a finding.
    if (pack.GetDataSize("text") > size)
        std::abort();
    // At most 100 bytes are asked for. A longer resource thus meets a buffer smaller than itself,
    // and ReadData has to keep to the size it is given.
    std::string text(std::min(pack.GetDataSize("text"), 100u), '\0');
    pack.ReadData(text.data(), text.size(), "text");
    if (CUlFont* font = pack.GetFont("font")) {
        font->DrawText(target, font->ElideText(text, 8, 30, size % 8 < 4, true), {10, 6},
                       target.GetExtent(), 8, 0xC0FF8040, CUlAlignment::Centre,
                       CUlFont::EAnchor::Centre);
    }
    return 0;
}
