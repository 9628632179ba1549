// Reads a mask, then renders it, triangulates it and writes it.
#include "engine/foundation/xml/CUlXMLFile.h"
#include "engine/mask/model/CPointPair.h"

#include <cstdlib>

namespace {

constexpr int kWidth = 33;
constexpr int kHeight = 9;

// Results go to a plane of kWidth by kHeight floats. Row y of it is taken at y * mHeight / kHeight
// in the mask: for a height of 90, the nine rows lie at 0, 10 and so on up to 80, so mHeight
// itself is not asked for.
void Render(Kestrine::CUlShadingMask& mask)
{
    std::vector<float> plane(kWidth * kHeight);
    mask.PrepareRasterization({0, 0, kWidth, kHeight}, false);
    for (int y = 0; y < kHeight; ++y)
        mask.RasterizeRow(y * mask.mHeight / kHeight, 0, mask.mWidth, kWidth, y, plane.data(),
                          false);
    // A NaN fails both comparisons, so it aborts here as a value outside 0 to 1 does.
    if (!std::ranges::all_of(plane, [](float value) { return value >= 0 && value <= 1; }))
        std::abort();
    mask.GetActiveContour()->GetArea();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CUlXMLFile xml;
    std::unique_ptr<CUlError> error;
    Kestrine::CUlSharedRef<Kestrine::CUlShadingMask> mask;
    try {
        bool isEnd = false;
        if (!xml.Open(CUlString(reinterpret_cast<const char*>(data), size), false))
            return 0;
        xml.NextTag(isEnd);
        mask = Kestrine::CUlShadingMask::ReadXML(xml, error);
    } catch (const CUlXMLParseError&) {
        // Text that is no XML is an ordinary input, so it ends the run without a finding.
        return 0;
    }
    if (!mask)
        return 0;

    // One mask object serves all three times, so whatever a render leaves in it is there for the
    // next.
    for (const double time : {0.0, 2.5, 40.0}) {
        mask->SetTime(time);
        Render(*mask);
    }
    CUlString text;
    mask->WriteXML(text, 0);
    return 0;
}
