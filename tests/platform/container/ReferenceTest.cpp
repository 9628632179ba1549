/*
 * Checks how references to media in other files are resolved and reported. A movie without them is
 * the base case; then aliases and URLs of several forms are written into a movie, and the paths
 * found are compared with files in the scratch folder. Finding a path and being able to read it
 * are checked apart.
 */
#include "tests/platform/container/ParserTest.h"

namespace Testing {
namespace {

using References = ParserTest;

TEST_F(References, ASelfContainedMovieHasAnEmptyListThatIsValid)
{
    const auto movie = Open(MakeMovie(mPath, {}, "-c:v mjpeg"));
    QT::ReferenceMap video, audio, other;
    QT::ReferenceList all;
    // With nothing external this returns false, whereas the full list below succeeds and is empty.
    EXPECT_FALSE(QT::GetExternalReferences(movie, video, audio, other));
    EXPECT_TRUE(QT::GetAllExternalReferences(movie, all));
    EXPECT_TRUE(all.empty() && QT::ValidateExternalReferences(mPath.u16string(), all));
    EXPECT_TRUE(movie->GetTrack(0)->HasLocalData());
}

TEST_F(References, AliasesAndUrlsLeadToLocalFiles)
{
    const std::string far = mFolder / "media/cläp 1.mov";
    const std::string near = mFolder / "edit/near.mov";
    const std::string missing = mFolder / "media/missing.mov";
    WriteFile(far, "media");
    WriteFile(near, "media");
    // The expected path may be set although nothing can be read there, as for a missing file or a
    // device. It is empty where the URL names another host. The second alias is found by its last
    // two parts, media and the file name, under the folder above the movie's; the third by its
    // name beside the movie.
    const std::tuple<std::string, std::string, bool> cases[] = {
        {AliasReference(far), far, true},
        {AliasReference("/Volumes/Old/project/media/cläp 1.mov", 2, 2), far, true},
        {AliasReference("/Volumes/Old/near.mov"), near, true},
        {AliasReference(missing), missing, false},
        {UrlReference("file://" + (mFolder / "media").string() + "/cl%C3%A4p%201.mov"), far, true},
        {UrlReference("../media/cläp 1.mov"), far, true},
        {UrlReference("https://example.org/near.mov"), "", false},
        {UrlReference("file://server/near.mov"), "", false},
        {UrlReference("/dev/zero"), "/dev/zero", false},
    };
    for (const auto& [reference, expected, isFound] : cases) {
        SCOPED_TRACE(expected);
        // The first sound track keeps its media in the movie, so local and external tracks stand
        // side by side.
        TestMovie source{
            .tracks = {SoundTrack({}, Zeros(8)), NumberedFrames(1), SoundTrack({}, "")}};
        source.tracks[1].reference = source.tracks[2].reference = reference;
        // The movie lies in edit, the folder from which the relative URL and the file beside it
        // are meant.
        const auto path = WriteMovie(mFolder / "edit/cut.mov", source);
        const auto movie = Open(path);

        QT::ReferenceMap video, audio, other;
        const std::u16string wide = std::filesystem::path(expected).u16string();
        EXPECT_TRUE(QT::GetExternalReferences(movie, video, audio, other));
        EXPECT_EQ(video, (QT::ReferenceMap{{movie->GetTrack(1)->GetDataReferenceIndex(), wide}}));
        EXPECT_EQ(audio, (QT::ReferenceMap{{2, wide}}));
        EXPECT_FALSE(movie->GetTrack(1)->HasLocalData());
        EXPECT_EQ(movie->GetTrack(1)->IsExternalDataReadable(0), isFound);

        QT::ReferenceList all;
        EXPECT_TRUE(QT::GetAllExternalReferences(movie, all));
        // The picture and the second sound track name the same file, which is listed once.
        EXPECT_EQ(all.size(), 1u);
        EXPECT_EQ(QT::ValidateExternalReferences(path.u16string(), all), isFound);
    }
}

} // namespace
} // namespace Testing
