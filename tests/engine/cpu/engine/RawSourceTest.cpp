// A raw Bayer mosaic among a program's frames is developed wherever a pass reads it as a picture.
#include "engine/look/grading/model/CUlGradingParamStorage.h"
#include "tests/engine/cpu/engine/EngineRig.h"
#include "tests/support/Scratch.h"

namespace Testing {
namespace {

using Kestrine::CUlGradingParamStorage;
using Kestrine::CUlShaderParamStorage;

constexpr uint32_t kWidth = 16, kHeight = 12;
// Three distinct channels, so swapped colours or a wrong Bayer phase cannot pass unnoticed.
constexpr Rgba kColour = {0.6f, 0.35f, 0.2f, 1};

/// An RGGB mosaic of one colour, stored bottom row first.
std::unique_ptr<CUlComplexFrameBuffer> FlatMosaic()
{
    auto mosaic = CUlComplexFrameBuffer::Create(
        kWidth, kHeight,
        {PixelType::Intensity, SamplePrecision::Float32, ChannelOrder::RGB, false, false});
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Each 2 x 2 tile holds red 0.6 where both coordinates are even, blue 0.2 where both
            // are odd, and green 0.35 at the other two places.
            const float v = x % 2 == 0 && y % 2 == 0   ? kColour[0]
                            : x % 2 == 1 && y % 2 == 1 ? kColour[2]
                                                       : kColour[1];
            // The frame keeps a single channel, so the photosite's value is put in all three
            // colours.
            float rgba[4] = {v, v, v, 1};
            mosaic->WritePixels(y, x, 1, rgba);
        }
    SSourceDescription& description = mosaic->GetSourceDescription();
    // These fields are what set the frame apart from an ordinary one-channel grey picture.
    description.mIsRawBayer = description.mBayerPatternSet = true;
    description.mBayerPattern = BayerPattern::RGGB;
    return mosaic;
}

class RawSources : public EngineRig
{
protected:
    RawSources()
    {
        provider.AddFrameBuffer("raw", mMosaic.get());
        // A cube of two entries a side whose corners map to themselves, so the LUT program must
        // return the developed colour unchanged.
        Testing::WriteFile(mFolder / "same.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n"
                                                  "0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
        auto layer = std::make_unique<CUlShaderParamStorage>("TestGain");
        // Indexing the literal picks the component's letter: c = 2 sets gain.z to 2.
        for (int c = 0; c < 4; ++c)
            layer->SetNumber(fmt::format("gain.{}", "xyzw"[c]), mGain[size_t(c)]);
        mGrading->AppendShader(std::move(layer));
        provider.SetGrading(mGrading->GetName(), mGrading.Get());
    }

    /// Away from the border, where the demosaic repeats edge photosites.
    void ExpectInside(const Rgba& colour, const std::string& program)
    {
        // Rows 3 to 8 and columns 3 to 12 are checked. Adding 3 to y, not taking it from the
        // height, keeps the unsigned arithmetic from wrapping.
        for (uint32_t y = 3; y + 3 < kHeight; ++y)
            for (uint32_t x = 3; x + 3 < kWidth; ++x) {
                SCOPED_TRACE(fmt::format("{} at {},{}", program, x, y));
                ExpectNear(PixelOf(*output, x, y), colour, 1e-5f);
            }
    }

    const std::unique_ptr<CUlComplexFrameBuffer> mMosaic = FlatMosaic();
    ScratchFolder mFolder;
    const Rgba mGain = {0.5f, 1.5f, 2.0f, 1};
    const CUlGradingParamStorage::Ref mGrading =
        CUlGradingParamStorage::Ref::Adopt(new CUlGradingParamStorage);
};

TEST_F(RawSources, AreDevelopedByEveryPassThatReadsThem)
{
    const std::string lut = (mFolder / "same.cube").string();
    // A flat, opaque colour is unchanged by a flip, by the identity cube and by being laid over
    // itself, so one expected colour serves all five programs. The last reads the mosaic through
    // both operands.
    for (const std::string& program :
         {std::string("raw"), std::string("raw|*flipv"), std::string("raw|*flip"),
          "raw|" + lut + "|*lut", std::string("raw|raw|*over")}) {
        ASSERT_TRUE(Render(CUlString(program), kWidth, kHeight)) << program;
        ExpectInside(kColour, program);
    }
    ASSERT_TRUE(Render("raw|" + mGrading->GetName(), kWidth, kHeight));
    // The gain must act on the developed colour: 0.6 * 0.5 = 0.3, 0.35 * 1.5 = 0.525 and 0.2 * 2 =
    // 0.4.
    ExpectInside({kColour[0] * mGain[0], kColour[1] * mGain[1], kColour[2] * mGain[2], 1},
                 "the grading");
}

} // namespace
} // namespace Testing
