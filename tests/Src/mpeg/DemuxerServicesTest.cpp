// What the importer lends the demuxer: files, memory and a way to complain.
#include "tests/Src/mpeg/MpegTest.h"

#include "Src/mpeg/audio/DemuxerCallbacks.h"
#include "Src/mpeg/audio/MPEGInstance.h"

namespace Testing {
namespace {

using DemuxerServices = MpegTest;

// The buffer starts as 64 question marks and is cut to the count that the callback returns. A
// negative count would turn into a huge length and leave all 64 marks, so an expected "" holds
// only for a return of exactly 0. Ask for no more than 64 bytes.
std::string Read(SpannedFile& file, uint32_t handle, int32_t count)
{
    std::string bytes(64, '?');
    return bytes.substr(0, SpannedFileReadCallback(&file, int32_t(handle), bytes.data(), count));
}

TEST_F(DemuxerServices, ASpannedFileReadsAcrossItsSegmentsWithAPositionForEachHandle)
{
    std::vector<std::u16string> paths;
    // The empty middle segment makes a read that crosses from the first to the third pass over a
    // segment without bytes.
    for (const std::string content : {"abcde", "", "fgh"}) {
        WriteFile(mFolder / (content + ".part"), content);
        paths.push_back((mFolder / (content + ".part")).u16string());
    }
    SpannedFile file(paths);
    EXPECT_EQ(file.GetTotalSize(), 8u);
    EXPECT_EQ(file.OpenHandle(), 1u);
    EXPECT_EQ(file.OpenHandle(), 2u);

    // From offset 3, four bytes are "de" of the first segment and "fg" of the third. That leaves
    // handle 2 at 7, where the count of -1 does not move it, so asking for nine gives the last
    // byte, "h". Handle 1 still reads from 0.
    file.SeekHandle(2, 3);
    EXPECT_EQ(Read(file, 2, 4), "defg");
    EXPECT_EQ(Read(file, 2, -1), "");
    EXPECT_EQ(Read(file, 1, 2), "ab");
    EXPECT_EQ(Read(file, 2, 9), "h");
    file.SeekHandle(2, 99);
    EXPECT_EQ(Read(file, 2, 1), "");
    file.CloseHandle(2);
    EXPECT_EQ(Read(file, 2, 1), "");

    // The files stay open for the first handle, and no longer.
    std::filesystem::rename(paths[2], mPath);
    EXPECT_EQ(Read(file, 1, 9), "cdefgh");
    file.CloseHandle(1);
    // With the last handle closed the segments must be opened anew, which fails while one is
    // renamed. The failure uses up no number: the next handle is 3.
    EXPECT_EQ(file.OpenHandle(), Demuxer::kNoFileHandle);
    std::filesystem::rename(mPath, paths[2]);
    EXPECT_EQ(file.OpenHandle(), 3u);
}

TEST_F(DemuxerServices, TheDemuxerReadsThroughTheSpannedFileExceptForOneExtension)
{
    const std::string movie = ReadFile(MakeSoundMovie(mPath, 1, 48000, 0.5, "-c:a ac3"));
    WriteFile(mFolder / "1", movie.substr(0, 1000));
    WriteFile(mFolder / "2", movie.substr(1000));
    SpannedFile halves({(mFolder / "1").u16string(), (mFolder / "2").u16string()});

    ImportResult failure = ImportResult::Ok;
    const DemuxerPtr record = OpenMPEGDemuxer(&halves, (mFolder / "a.mov").u16string(), failure, 0);
    ASSERT_TRUE(record);
    std::vector<float> samples(30000);
    // A negative result is raised to 0, as resize would take it for an enormous size.
    samples.resize(std::max(Demuxer::ReadAudio(record.get(), samples.data(), 30000), 0));
    EXPECT_EQ(samples, DecodeSound(mPath, 0, {}, "-cons_noisegen 1"));

    const std::filesystem::path byPath = mFolder / "a.mZl";
    // The halves hold the whole movie, yet this extension fails until a file exists at the path
    // itself.
    EXPECT_FALSE(OpenMPEGDemuxer(&halves, byPath.u16string(), failure, 0));
    EXPECT_EQ(failure, ImportResult::BadHeader);
    WriteFile(byPath, movie);
    EXPECT_TRUE(OpenMPEGDemuxer(&halves, byPath.u16string(), failure, 0));
}

TEST_F(DemuxerServices, CallbacksGoByExactNamesAndMemoryIsFreedOnlyOnce)
{
    for (const char* name : {"Malloc", "malloc2", "", "printf"})
        EXPECT_EQ(GetDecoderCallback(name), nullptr);
    EXPECT_EQ(GetDecoderCallback("error_printf"), GetDecoderCallback("err_printf"));

    int foreign = 0;
    void* block = DemuxerMalloc(100);
    // Only the first call has a live block to free; the repeat, the stack address and null must
    // pass without effect.
    for (void* address : {block, block, static_cast<void*>(&foreign), static_cast<void*>(nullptr)})
        DemuxerFree(address);
}

TEST_F(DemuxerServices, ErrorsAreFormattedButNeverWriteOrTakeArgumentsThatAreNotThere)
{
    Trace("Pellory", 5);
    const auto traced = [&](const char* format, auto... arguments) {
        DemuxerErrorPrintf(format, arguments...);
        return TakeTraces("<Pellory> <5> Error_printf: ").at(0);
    };
    EXPECT_EQ(traced("%d streams, %5.2f%% of %s", 3, 1.5, "it"), "3 streams,  1.50% of it");
    // %lu takes 32 bits, as long has on Windows, so -1 prints as 4294967295; the wide text of %S
    // comes out as UTF-8.
    EXPECT_EQ(traced("%04X %lu %lld %c %S", 255, -1, 1LL << 40, 'k', u"é"),
              "00FF 4294967295 1099511627776 k é");

    int untouched = 7;
    // One unsupported conversion replaces the whole message. The pointer passed is what %n would
    // write through.
    for (const char* format :
         {"ends in %", "%n items", "%*d", "%.*s", "%2$s", "%p is", "%99999999d"})
        EXPECT_EQ(traced(format, &untouched), "unknown error") << format;
    EXPECT_EQ(untouched, 7);
    EXPECT_EQ(traced(("%" + std::string(62, '0') + "d").c_str(), 1), "unknown error");
}

} // namespace
} // namespace Testing
