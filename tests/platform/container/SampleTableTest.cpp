/*
 * Checks sample tables: offsets, sizes, times and sync flags, and how an edit list changes them.
 * The first tests compare whole tables with the packets that ffprobe lists for the same file. The
 * others build tracks with hand-picked sizes, durations and edits, where a difference of one unit
 * decides whether a picture is shown. What cannot be served must be declared through
 * IsEditListSupported or a status, and the last tests check those answers.
 */
#include "tests/platform/container/ParserTest.h"

namespace Testing {
namespace {

// Holds the comparison with ffprobe, which serves as the independent reading of a file.
class SampleTables : public ParserTest
{
protected:
    void ExpectSameAsFfprobe(const std::filesystem::path& path)
    {
        const QT::IQTMovieRef movie = Open(path);
        const std::vector<std::string> tags = ProbeStreams(path, "codec_tag_string");
        // The loop indexes both by the same number, so the counts must agree before it starts.
        ASSERT_EQ(movie->GetTrackCount(), tags.size());
        for (uint32_t index = 0; index < tags.size(); ++index)
            EXPECT_EQ(FourCCToText(movie->GetTrack(index)->GetCodecType(0)), tags[index]);

        const QT::IQTTrackRef track = movie->GetTrack(0);
        EXPECT_TRUE(track->IsEditListSupported(1));
        std::vector<Packet> packets = ProbePackets(path, "0");
        // Packets marked as discarded are decoded but not shown, so they have no place in the
        // tables.
        std::erase_if(packets, [](const Packet& packet) { return packet.isDiscarded; });
        // Decode order is compared first, while the packets still stand as ffprobe listed them;
        // the sort below reorders them in place.
        ExpectSame(Table(track, false, false), packets, &Packet::dts);
        std::ranges::sort(packets, {}, &Packet::pts);
        ExpectSame(Table(track, true, false), packets, &Packet::pts);
    }

    // The member pointer chooses which time of a packet is compared, dts or pts, so one function
    // serves both orders.
    static void ExpectSame(const QT::SampleTable& table, const std::vector<Packet>& packets,
                           int64_t Packet::*time)
    {
        ASSERT_EQ(table.size(), packets.size());
        // Without this, two empty lists would count as agreement. It also vouches for packets[0]
        // below.
        ASSERT_FALSE(table.empty());
        for (size_t i = 0; i < table.size(); ++i) {
            const QT::SampleEntry& entry = table[i];
            const Packet& packet = packets[i];
            // ffprobe's times may start below or above zero, for example with reordered frames,
            // while a table counts from zero. Hence the first packet's time is subtracted.
            ASSERT_EQ(
                std::tuple(entry.offset, entry.size, int64_t{entry.startTime}, !!entry.isSync),
                std::tuple(packet.offset, packet.size, packet.*time - packets[0].*time,
                           packet.isKey))
                << "sample " << i;
        }
    }
};

TEST_F(SampleTables, AgreeWithFfprobeOnItsOwnMovies)
{
    // The cases vary what shapes a table: reordered frames with positive or negative offsets, no
    // edit list, open GOPs, uneven times and samples of constant size. In uneven.mov floor(N/4)
    // adds nothing to frames 0 to 3 and one unit to frame 4, so some frames last longer.
    const std::pair<const char*, std::string> cases[] = {
        {"intra.mov", SoundInput(2, 48000, 1) + "-c:v prores -c:a pcm_s24le -timecode 01:00:00:00"},
        {"reordered.mov", "-c:v libx264 -g 10 -bf 3 -pix_fmt yuv420p -movflags faststart"},
        {"negative.mp4", SoundInput(1, 44100, 1) + "-c:v libx264 -movflags negative_cts_offsets"},
        {"unedited.mp4", "-c:v libx264 -use_editlist 0"},
        {"open.mov", "-c:v mpeg2video -g 9 -bf 2"},
        {"uneven.mov", "-vf setpts=PTS+floor(N/4) -fps_mode passthrough -c:v qtrle -g 7"},
        {"constant.mov", "-c:v rawvideo -pix_fmt uyvy422"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.first);
        ExpectSameAsFfprobe(
            MakeMovie(mFolder / test.first, {.frames = 25, .rate = "30000/1001"}, test.second));
    }
}

TEST_F(SampleTables, AgreeWithFfprobeOnWideAtomsUnevenChunksAndTrims)
{
    TestMovie movie = LoadMovie(MakeMovie(mFolder / "source.mov", {.frames = 11}, "-c:v mjpeg"));
    movie.wide = movie.headerFirst = true;
    // Eleven frames make chunks of 4, 4 and 3, so the last chunk differs from the rest.
    movie.tracks[0].samplesPerChunk = 4;
    movie.tracks.push_back(SoundTrack({}, Zeros(80000)));
    ExpectSameAsFfprobe(WriteMovie(mPath, movie));

    const auto frame = static_cast<int32_t>(movie.tracks[0].samples[0].duration);
    // An edit's length counts in movie units and its start in track units. This one shows five
    // frames from the third on. The product is taken before the division, because 5 / 25 alone
    // would be zero in integers.
    movie.tracks[0].edits = {{movie.timeScale * 5 / 25, 2 * frame}};
    ExpectSameAsFfprobe(WriteMovie(mPath, movie));
}

TEST_F(SampleTables, OffsetsMayLieBeyondFourGigabytes)
{
    TestTrack track = NumberedFrames(2);
    // The media is said to lie in another file, so the movie can state a huge offset without being
    // that large.
    track.reference = UrlReference("media.mov");
    track.samplesPerChunk = 2;
    track.samples[0].offset = 0x1234567890;
    const auto table = Table(Open({.tracks = {track}, .wide = true})->GetTrack(0), true, false);
    // Both samples share a chunk, so the second begins right after the 7 bytes of "frame 0".
    EXPECT_EQ(table.at(1).offset, 0x1234567890u + 7);
}

TEST_F(SampleTables, CompactSizesAreUnpacked)
{
    TestMovie movie{.tracks = {VideoTrack("apcn", 2, 2, {"a", "bbbbbbbbbb", "ccc"})}};
    std::string bytes = MovieBytes(movie);
    // Turns the size table into its compact form with 4 bits a sample: 1A30 reads as 1, 10, 3 and
    // a filler. The new text is 18 bytes long, like the part it replaces, so no atom changes its
    // size and no offset moves.
    bytes.replace(bytes.find("stsz"), 18, "stz2" + U32(0) + U32(4) + U32(3) + U16(0x1A30));
    WriteFile(mPath, bytes);
    const auto table = Table(Open(mPath)->GetTrack(0), false, false);
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(std::tuple(table[0].size, table[1].size, table[2].size), std::tuple(1u, 10u, 3u));
}

TEST_F(SampleTables, OneEditOverIntraFramesIsApplied)
{
    // 29.97 frames a second do not fit a movie scale of 600: three frames last 60.06 units. An
    // edit rounded down to 60 shows nearly all of the third, and one rounded up to 61 shows 47
    // units of the fourth too, which ffmpeg shows as a picture of its own, until the edit's end.
    TestTrack video = NumberedFrames(10);
    video.timeScale = 30000;
    for (TestSample& sample : video.samples)
        sample.duration = 1001;
    // In track units an edit of 60 lasts 3000, which is 3 short of three frames and is taken as
    // 3003. One of 61 lasts 3050, which leaves 3050 - 3003 = 47 for a fourth picture.
    for (const auto& [rounded, samples, duration] :
         {std::tuple{60u, 3u, 3003}, std::tuple{61u, 4u, 3050}}) {
        video.edits = {{rounded, 4004}};
        const QT::IQTTrackRef track = OpenTrack(video);
        EXPECT_TRUE(track->IsEditListSupported(1));
        EXPECT_FALSE(track->HasMediaStartOffset());
        EXPECT_EQ(track->GetSampleCount(), samples);
        EXPECT_EQ(track->GetMediaDuration(), uint32_t(duration));
        EXPECT_EQ(track->GetDuration(), duration);

        QT::SampleTable range;
        // Indices count from the first picture shown. The edit starts at 4004, which is frame 4,
        // so index 1 is frame 5.
        ASSERT_EQ(track->GetSampleTableRange(1, 2, true, range), QT::kOk);
        EXPECT_EQ(BytesAt(range.at(0).offset, range[0].size), "frame 5");
        // Times keep counting from the edit's start, not from the range's: index 2 is at 2 * 1001.
        EXPECT_EQ(range.at(1).startTime, 2002u);
        // Asking for one sample more than there are from index 1 on fails; the range is not
        // shortened.
        EXPECT_LT(track->GetSampleTableRange(1, samples, true, range), 0);
    }
}

TEST_F(SampleTables, AnEditEndsWhereItsTimeRoundsToTheNearestUnit)
{
    // Edits whose length in the track's units lies just before, on and past a half unit beyond a
    // picture's start: ffmpeg rounds a tie up and shows that picture (41 frames, framemd5) where
    // the end rounds past its start, though the end rounded down falls on it.
    struct Case
    {
        // The edit counts in movie units, the frame and the duration in track units. 50025 * 600 /
        // 30000 = 1000.5 rounds to 1001, and the 41st picture starts at 40 * 25 = 1000, so it
        // shows for one unit. 50024 gives 1000.48, which rounds to 1000 and leaves it out.
        uint32_t movieScale, trackScale, frame, edit, samples;
        int64_t duration;
    };
    // 800 units of 600 end 4 units of 2997 before the 41st picture, less than a movie unit:
    // a writer's rounding, which shows the 40th whole.
    for (const Case& test :
         {Case{30000, 600, 25, 50024, 40, 1000}, Case{30000, 600, 25, 50025, 41, 1001},
          Case{30000, 600, 25, 50026, 41, 1001}, Case{600, 2997, 100, 800, 40, 4000},
          Case{600, 2997, 100, 801, 41, 4001}}) {
        SCOPED_TRACE(testing::Message()
                     << test.edit << " at " << test.movieScale << " over " << test.trackScale);
        // Sixty frames outlast each of the edits, so it is the edit and not the end of the media
        // that limits the count.
        TestTrack video = NumberedFrames(60);
        video.timeScale = test.trackScale;
        for (TestSample& sample : video.samples)
            sample.duration = test.frame;
        video.edits = {{test.edit, 0}};
        const QT::IQTTrackRef track =
            Open({.timeScale = test.movieScale, .tracks = {video}})->GetTrack(0);
        EXPECT_EQ(track->GetSampleCount(), test.samples);
        EXPECT_EQ(track->GetDuration(), test.duration);
    }
}

TEST_F(SampleTables, ALastSampleThatLastsNothingIsShownOnlyByAnEditPastItsStart)
{
    // 25 a second at 10, as ffmpeg's muxer writes it: 29 samples of a unit and a last one of none
    // at 29, where an edit of 2.9 s ends. ffmpeg shows 29 pictures where the edit, rounded to the
    // nearest unit, ends at 29 (2.85 s to 2.949 s), and 30 where it ends later or there is none.
    TestTrack video = NumberedFrames(30);
    video.timeScale = 10;
    for (TestSample& sample : video.samples)
        sample.duration = 1;
    video.samples.back().duration = 0;
    // At 10 units a second 2949 ms is 29.49 and rounds to 29, where the last sample starts, so it
    // stays hidden. 2950 ms is 29.5, rounds to 30 and shows it.
    for (const auto& [edit, samples] : {std::pair{std::optional<uint32_t>{2850u}, 29u},
                                        {2900u, 29u},
                                        {2949u, 29u},
                                        {2950u, 30u},
                                        {3000u, 30u},
                                        {std::nullopt, 30u}}) {
        SCOPED_TRACE(testing::Message() << "edit of " << edit.value_or(0) << " ms");
        // The track is reused from case to case, so the last one, which has no edit, must not
        // inherit the previous edit.
        video.edits.clear();
        if (edit)
            video.edits = {{*edit, 0}};
        const QT::IQTTrackRef track = Open({.timeScale = 1000, .tracks = {video}})->GetTrack(0);
        EXPECT_EQ(track->GetSampleCount(), samples);
        QT::SampleTable table;
        ASSERT_EQ(track->GetSampleTable(true, false, table), QT::kOk);
        EXPECT_EQ(table.size(), samples);
        // With a wrong count, already reported above, the name of the last frame would tell
        // nothing, and back() on an empty table is undefined.
        if (table.size() == samples) {
            EXPECT_EQ(BytesAt(table.back().offset, table.back().size),
                      "frame " + std::to_string(samples - 1));
        }
    }
}

TEST_F(SampleTables, EditsThatCannotBeServedExactlyAreDeclared)
{
    struct Case
    {
        const char* name;
        std::vector<TestEdit> edits;
        bool hasDeltaFrames;
        bool isSupported;
        QT::Status tableStatus = QT::kOk;
    };
    // Ten frames of 10 units at 250 a second last 100 track units or 240 movie units, so a frame
    // is 24 of the latter. An edit that lasts nothing and a gap at the end are passed over, but a
    // gap at the start is not. A rate of 0x8000 is one half in 16.16 fixed point. A start at 15
    // falls in the middle of the second frame, and 100 is the end of the media.
    const Case cases[] = {
        {"whole", {{240, 0}}, true, true},
        {"empty edit and closing gap", {{0, 30}, {240, 0}, {100, -1}}, false, true},
        {"two edits", {{48, 0}, {48, 50}}, false, false, QT::kMoreThanOneEdit},
        {"opening gap", {{48, -1}, {240, 0}}, false, false, QT::kMoreThanOneEdit},
        {"half speed", {{480, 0, 0x8000}}, false, false},
        {"start within a frame", {{120, 15}}, false, false},
        {"start beyond the media", {{120, 100}}, false, false},
        {"late start with delta frames", {{192, 20}}, true, false},
        {"early end with delta frames", {{120, 0}}, true, false},
    };
    for (const Case& test : cases) {
        TestTrack video = NumberedFrames(10);
        video.timeScale = 250;
        for (TestSample& sample : video.samples)
            sample.duration = 10;
        // One sample that is not a sync sample is enough to make this a track with delta frames,
        // for which a trim at either end is unsupported.
        video.samples[3].isSync = !test.hasDeltaFrames;
        video.edits = test.edits;

        const QT::IQTTrackRef track = OpenTrack(video);
        QT::SampleTable table;
        EXPECT_EQ(track->HasNonSyncSamples(), test.hasDeltaFrames) << test.name;
        EXPECT_EQ(track->IsEditListSupported(1), test.isSupported) << test.name;
        // A list may be unsupported and the table still come back with kOk, so a caller has to ask
        // IsEditListSupported as well.
        EXPECT_EQ(track->GetSampleTable(true, false, table), test.tableStatus) << test.name;
        // The table in decode order keeps the ten samples whatever these edits say.
        EXPECT_EQ(Table(track, false, false).size(), 10u) << test.name;
    }
}

TEST_F(SampleTables, FragmentsAndTimesBeyond31BitsAreDeclared)
{
    QT::SampleTable table;
    const QT::IQTTrackRef fragmented =
        Open(MakeMovie(mPath, {}, "-c:v mjpeg -movflags frag_every_frame"))->GetTrack(0);
    EXPECT_FALSE(fragmented->IsEditListSupported(1));
    EXPECT_EQ(fragmented->GetSampleTable(true, false, table), QT::kUnsupported);

    TestTrack video = NumberedFrames(5);
    // Each duration fits 31 bits by itself, but their sum does not: the third sample already
    // starts at 2 * 2^30 = 2^31.
    for (TestSample& sample : video.samples)
        sample.duration = 1 << 30;
    EXPECT_EQ(OpenTrack(video)->GetSampleTable(true, false, table), QT::kUnsupported);
}

} // namespace
} // namespace Testing
