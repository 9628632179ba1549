/*
 * Checks what a track tells of its sample descriptions, from codec name, size and pixel shape to
 * extension atoms and spherical video. The first test has ffmpeg write its movies; the others
 * alter a small TestTrack, which OpenTrack writes to mPath and parses again. Where a test has
 * several inputs, the expected answer mostly stands beside the input in a table. The spherical
 * test reads the file by its path instead of asking the track, so it needs OpenTrack to have
 * written that file first.
 */
#include "platform/container/ImmersiveVideo.h"
#include "tests/platform/container/ParserTest.h"

namespace Testing {
namespace {

using VideoDescriptions = ParserTest;

TEST_F(VideoDescriptions, GiveWhatFfmpegWrote)
{
    const QT::IQTTrackRef track =
        Open(MakeMovie(mPath, {.width = 1440, .height = 1080, .frames = 1},
                       "-vf setsar=4/3 -c:v dnxhd -b:v 120M -pix_fmt yuv422p "
                       "-flags +ildct -metadata:s encoder=Tést"))
            ->GetTrack(0);
    EXPECT_EQ(track->GetMediaType(), MakeFourCC("vide"));
    EXPECT_EQ(track->GetCodecName(0), u"Tést");
    EXPECT_EQ(std::tuple(track->GetWidth(0), track->GetHeight(0), track->GetDepth(0)),
              std::tuple(1440, 1080, 24));
    EXPECT_EQ(track->GetDisplayRect().Width(), 1440);

    float width = 0, height = 0;
    // The stored size is expected although the pixels are 4:3: the shape is told apart by
    // GetPixelAspect and is not multiplied into the width.
    EXPECT_EQ(track->GetTrackDimensions(width, height), QT::kOk);
    EXPECT_EQ(std::pair(width, height), std::pair(1440.0f, 1080.0f));
    uint32_t first = 0, second = 0;
    track->GetPixelAspect(0, first, second);
    EXPECT_EQ(std::pair(first, second), std::pair(4u, 3u));
    EXPECT_EQ(track->GetQuality(0, first, second), QT::kOk);
    EXPECT_EQ(std::pair(first, second), std::pair(512u, 512u));

    TV::BinaryData resolution, all;
    ASSERT_EQ(track->GetExtensionAtom(0, MakeFourCC("ARES"), resolution), QT::kOk);
    EXPECT_EQ(ReadBigEndian(Text(resolution), 8, 4), 1244u);
    ASSERT_EQ(track->GetDescriptionExtensionData(0, all), QT::kOk);
    // Both calls must give the same bytes for an atom: one finds it by its type, the other returns
    // the whole extension data, in which the test looks it up.
    EXPECT_EQ(AtomBody(Text(all), {"ARES"}), Text(resolution));
    // An absent atom is a negative status, not an empty success.
    EXPECT_LT(track->GetExtensionAtom(0, MakeFourCC("ADHR"), all), 0);

    uint8_t fields = 0, detail = 0;
    EXPECT_LT(track->GetFieldInfo(0, fields, detail), 0);
    // This replaces the file that track was opened from, so the checks on track come before it.
    MakeMovie(mPath, {}, "-c:v rawvideo -pix_fmt uyvy422 -field_order bb");
    EXPECT_EQ(Open(mPath)->GetTrack(0)->GetFieldInfo(0, fields, detail), QT::kOk);
    // The unary plus promotes the uint8_t values to int, so both pairs have the same type and a
    // failure prints numbers instead of characters.
    EXPECT_EQ(std::pair(+fields, +detail), std::pair(2, 6));
}

TEST_F(VideoDescriptions, AWidthMadeSquareIsToldFromAScaledTrack)
{
    // The description is 64 wide with pixels of 3:2, so square pixels would need 64 * 3 / 2 = 96.
    // A track width of 96 is therefore taken as that correction and told as 64, while 128 matches
    // neither and is kept as real scaling.
    for (const auto& widths : {std::pair(96, 64.0f), std::pair(128, 128.0f)}) {
        TestTrack video = NumberedFrames(1);
        video.width = widths.first;
        video.descriptions = {VideoDescription("apcn", 64, 48, 24, Atom("pasp", U32(3) + U32(2)))};
        float width = 0, height = 0;
        EXPECT_EQ(OpenTrack(video)->GetTrackDimensions(width, height), QT::kOk);
        EXPECT_EQ(width, widths.second);
    }
}

TEST_F(VideoDescriptions, MatricesAreClassified)
{
    using enum QT::MatrixKind;
    // A mirror, which negates one axis, and a doubling both count as Other, so a caller that
    // handles the named kinds does not mistake them for a rotation.
    const std::pair<std::array<int, 4>, QT::MatrixKind> cases[] = {
        {{1, 0, 0, 1}, Identity}, {{-1, 0, 0, -1}, Rotated180}, {{0, 1, -1, 0}, Rotated90},
        {{-1, 0, 0, 1}, Other},   {{2, 0, 0, 2}, Other},
    };
    for (const auto& test : cases) {
        TestTrack video = NumberedFrames(1);
        video.matrix = test.first;
        EXPECT_EQ(OpenTrack(video)->GetMatrixKind(), test.second);
        EXPECT_EQ(OpenTrack(video)->HasIdentityMatrix(), test.second == Identity);
    }
}

TEST_F(VideoDescriptions, SeveralAreSupportedOnlyWhenTheyDecodeAlike)
{
    const std::pair<std::string, bool> cases[] = {
        {VideoDescription("apcn", 64, 48, 24, Atom("gama", U32(1)), "Other name"), true},
        {VideoDescription("apch", 64, 48), false},
        {VideoDescription("apcn", 64, 32), false},
        // The first names no matrix: a second that names BT.709 would be decoded by none, one
        // that names none or gives an ICC profile alike.
        {VideoDescription("apcn", 64, 48, 24, Atom("colr", "nclc" + U16(1) + U16(1) + U16(1))),
         false},
        {VideoDescription("apcn", 64, 48, 24,
                          Atom("colr", "nclx" + U16(2) + U16(2) + U16(2) + U8(0))),
         true},
        {VideoDescription("apcn", 64, 48, 24, Atom("colr", "prof" + std::string(16, '\x01'))),
         true},
    };
    for (const auto& test : cases) {
        TestTrack video = NumberedFrames(1);
        // The case goes in as the second description, behind the one that NumberedFrames made.
        video.descriptions.push_back(test.first);
        EXPECT_EQ(OpenTrack(video)->GetSampleDescriptionCount(), 2u);
        // The question is about the first description, which is the same in each case: whether it
        // is supported depends on what the other one says.
        EXPECT_EQ(OpenTrack(video)->IsDescriptionSupported(0), test.second);
    }
}

TEST_F(VideoDescriptions, SphericalVideoOfBothVersionsIsFound)
{
    // Takes atoms for the two places where the metadata may stand: inside the sample description
    // and directly in the track.
    const auto find = [&](const std::string& extensions, const std::string& trackAtoms) {
        TestTrack video = NumberedFrames(1);
        video.descriptions[0] = WithExtensions(video.descriptions[0], extensions);
        video.extraAtoms = trackAtoms;
        OpenTrack(video);
        // The default constructor of std::tuple zeroes its elements, so the angles start at 0 and
        // nothing carries over from an earlier call.
        std::tuple<SvIVProjectionType, SvIVFrameLayout, uint32_t, uint32_t> found;
        FindImmersiveVideoMetadataInQTFile(mPath.u16string(), get<0>(found), get<1>(found),
                                           get<2>(found), get<3>(found));
        return found;
    };
    using enum SvIVProjectionType;
    using enum SvIVFrameLayout;

    // After version and flags come the top, bottom, left and right bounds as 32-bit fractions, of
    // which 1 << 30 is a quarter. Nothing is cut from the height, which stays 180, and the width
    // is 360 * (1 - 1/4 - 1/4) = 180 degrees.
    const std::string quarterOffEachSide = Zeros(12) + U32(1 << 30) + U32(1 << 30);
    EXPECT_EQ(find(Atom("st3d", U32(0) + U8(2)) +
                       Atom("sv3d", Atom("proj", Atom("equi", quarterOffEachSide))),
                   ""),
              std::tuple(Equirectangular, SideBySide, 180u, 180u));
    // The older form is XML in a uuid atom of the track. The line breaks and the space round the
    // value, and closing tags of another name, must not hinder the reading. It states no bounds
    // here, so the full 360 by 180 degrees are expected.
    EXPECT_EQ(find("", Atom("uuid", U64(0xFFCC8263F8554A93) + U64(0x8814587A02521FDD) +
                                        "<GSpherical:Spherical>true</GSpherical:Spherical>"
                                        "<GSpherical:ProjectionType>\n equirectangular\n</x>"
                                        "<GSpherical:StereoMode>top-bottom</x>")),
              std::tuple(Equirectangular, OverUnder, 360u, 180u));
    // A cube map is not reported as a projection: it gives None and no angles.
    EXPECT_EQ(find(Atom("sv3d", Atom("proj", Atom("cbmp", Zeros(12)))), ""),
              std::tuple(None, Monoscopic, 0u, 0u));
}

} // namespace
} // namespace Testing
