/*
 * Feeds the QT parser broken, cut and inflated movie files and checks the status it gives, and
 * that tables stay within what the file can hold. Each test starts from a sound movie built in
 * memory, damages its bytes, and opens them through the fixture's file.
 */
#include "tests/platform/container/ParserTest.h"

#include <sys/stat.h>

namespace Testing {
namespace {

class BadInput : public ParserTest
{
protected:
    QT::Status StatusOf(const std::string& bytes)
    {
        WriteFile(mPath, bytes);
        return QT::MakeParser()->OpenMovie(mPath.u16string(), mMovie);
    }

    /// Overwrites the bytes that follow an atom's type.
    static std::string Patched(std::string bytes, const char* type, const std::string& body)
    {
        // Replaces bytes without changing their number, so atom sizes and offsets stay true. The
        // type must occur in the bytes, and its first occurrence is the one patched.
        return bytes.replace(bytes.find(type) + 4, body.size(), body);
    }

    QT::IQTMovieRef mMovie;
};

TEST_F(BadInput, GivesAStatusAndNoMovie)
{
    TestMovie movie{.tracks = {NumberedFrames(3)}};
    const std::string whole = MovieBytes(movie);
    const std::pair<std::string, QT::Status> cases[] = {
        {"", QT::kNotAMovie},
        {"Not a movie, just some text.", QT::kNotAMovie},
        {U32(1) + "mdat" + U64(UINT64_MAX) + whole, QT::kNotAMovie},
        {U32(3) + "free" + whole, QT::kNotAMovie},
        {whole.substr(0, whole.find("moov") - 4), QT::kNotAMovie},
        {whole.substr(0, whole.size() - 5), QT::kDamaged},
        {Atom("moov", ""), QT::kDamaged},
        {Atom("moov", Atom("cmov", Atom("dcom", "zlib"))), QT::kUnsupported},
    };
    for (const auto& test : cases) {
        // Opens a good movie first, so that mMovie is set and the check below shows that a failed
        // opening clears it.
        ASSERT_EQ(StatusOf(whole), QT::kOk);
        EXPECT_EQ(StatusOf(test.first), test.second) << &test - cases;
        EXPECT_FALSE(mMovie);
    }
}

TEST_F(BadInput, OnlyRegularFilesAreOpened)
{
    // Opening a FIFO to read normally waits for a writer, and none comes here, so a parser that
    // did so would hang.
    ASSERT_EQ(mkfifo(mPath.c_str(), 0600), 0);
    for (const auto& path : {mPath, mFolder.Path(), mFolder / "missing.mov"})
        EXPECT_EQ(QT::MakeParser()->OpenMovie(path.u16string(), mMovie), QT::kFileUnreadable);
}

TEST_F(BadInput, ACutThatSparesTheTracksLeavesTheirTables)
{
    // The 40 bytes of user data give the ten-byte cut something to fall in other than the tracks.
    TestMovie movie{.tracks = {NumberedFrames(3)}, .userData = Atom("note", Zeros(40))};
    for (const bool headerFirst : {true, false}) {
        movie.headerFirst = headerFirst;
        const std::string bytes = MovieBytes(movie);
        ASSERT_EQ(StatusOf(bytes.substr(0, bytes.size() - 10)), QT::kOk);
        EXPECT_EQ(Table(mMovie->GetTrack(0), true, false).size(), 3u);
    }
}

TEST_F(BadInput, CountsAreHeldToWhatTheFileCanMean)
{
    TestMovie movie{.tracks = {NumberedFrames(3)}};
    std::string bytes = MovieBytes(movie);
    const std::string most = U32(UINT32_MAX);
    for (const char* table : {"stts", "stsc", "stco", "stsd", "dref"})
        bytes = Patched(bytes, table, U32(0) + most);
    // Every count now claims 4294967295 entries, yet the three real samples must come out.
    ASSERT_EQ(StatusOf(Patched(bytes, "stsz", Zeros(8) + most)), QT::kOk);
    EXPECT_EQ(Table(mMovie->GetTrack(0), true, false).size(), 3u);

    // Consistent tables of a few bytes that claim four billion samples.
    bytes = Patched(bytes, "stsc", U32(0) + U32(1) + U32(1) + most);
    // Here the tables agree with each other, so opening succeeds and the refusal comes only when
    // the sample table is asked for.
    ASSERT_EQ(StatusOf(Patched(bytes, "stsz", U32(0) + U32(1) + most)), QT::kOk);
    QT::SampleTable table;
    EXPECT_EQ(mMovie->GetTrack(0)->GetSampleTable(false, false, table), QT::kUnsupported);
}

} // namespace
} // namespace Testing
