/*
 * Checks how tokens in braces are replaced by values of a job, by values worked out from them, or
 * by what a listener supplies. The fixture fills the job and is itself the listener: Expand clears
 * the record, expands at 25 frames a second, and OnToken notes the names reported on the way.
 * Tests then compare both the text and that record. Clock tokens and the full listing have tests
 * of their own.
 */
#include "engine/settings/values/RenderTokens.h"

#include "engine/settings/values/CUlPropertyList.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

class RenderTokens : public testing::Test, IUlTokenListener
{
protected:
    RenderTokens()
    {
        // Index 30 and number 42 differ so that a token working from the wrong one shows: at 25
        // frames a second they are 00:00:01:05 and 00:00:01:17.
        mJob.SetValue({"General.EditNumber", 3});
        mJob.SetValue({"Src.FrameIndex", 30});
        mJob.SetValue({"Src.FrameNumber", 42});
        mJob.SetValue({"Src.TimeCode", "00:01:00:05"});
        mJob.SetValue({"TimeLine.Position", 100});
        mJob.SetValue({"Internal.Secret", "x"});
        mJob.SetValue({"reel", "A001"});
    }

    CUlString Expand(CUlString text)
    {
        mReported.Empty();
        // The listener is a private base, so this conversion of the fixture works here but not in
        // the test bodies, which are derived classes.
        ExpandRenderTokens(*this, text, mJob, 25);
        return text;
    }

    void OnToken(const CUlString& name, CUlString& value) override
    {
        // Names are joined without a separator: "ReelMissingSrc.TimeCode" stands for three
        // reports.
        mReported += name;
        // The job has no "Ask", so the answer in the text can only come from this assignment.
        if (name == "Ask")
            value = "answer";
    }

    CUlPropertyList mJob;
    CUlString mReported;
};

TEST_F(RenderTokens, EveryTokenGivesItsValueAndIsReported)
{
    // 00:01:00:05 is 1505 frames, less 5 is 1500. Index 30 less 31 is one frame before zero, and
    // 30 + 2147483647 no longer fits int32_t. Position 100 plus 10 is 110 frames, or 00:00:04:10,
    // and is reported under the name of the position it is worked out from.
    const struct
    {
        const char *text, *expanded, *reported;
    } cases[] = {
        {"{General.EditNumberPadded.3}", "003", "General.EditNumberPadded."},
        {"{Src.FrameIndexPadded.1}", "30", "Src.FrameIndexPadded."},
        {"{src.framenumberpadded.16}", "000042", "Src.FrameNumberPadded."},
        {"{TimeLine.PositionPadded.x}", "100", "TimeLine.PositionPadded."},
        {"{Src.TimeCodeFrames-5}", "1500", "Src.TimeCodeFrames"},
        {"{Src.TimeCodeFromFrameIndex-31}", "-00:00:00:01", "Src.TimeCodeFromFrameIndex"},
        {"{Src.TimeCodeFromFrameNo}", "00:00:01:17", "Src.TimeCodeFromFrameNo"},
        {"{Src.FrameIndex+2147483647}", "2147483677", "Src.FrameIndex"},
        {"shot_{ Src.FrameNumber }.tif", "shot_42.tif", "Src.FrameNumber"},
        {"{TimeLine.TimeCode+10}", "00:00:04:10", "TimeLine.Position"},
        {"{TimeLine.Position - 5}", "95", "TimeLine.Position"},
        {"{timeline.framerate}", "25", "timeline.framerate"},
        {"{Reel}{Missing}{Src.TimeCode}", "A00100:01:00:05", "ReelMissingSrc.TimeCode"},
        {"{Ask}", "answer", "Ask"},
        {"a{Src.FrameIndex+x}b", "ab", ""},
        {"a{Reel", "aA001", "Reel"},
        {"a{", "a", ""},
        {"a{}", "a!! Missing } !!", ""},
    };
    // The malformed cases matter too: an offset that is no number removes the token unreported,
    // and a token left open runs to the end of the text.
    for (const auto& test : cases) {
        EXPECT_EQ(Expand(test.text), test.expanded);
        EXPECT_EQ(mReported, test.reported);
    }
}

TEST_F(RenderTokens, ClockTokensAgreeWithTheCLibrary)
{
    // Gives the five fields in the order in which the text below asks for them, so the two strings
    // can be compared whole.
    const auto now = [] {
        const time_t seconds = time(nullptr);
        tm fields{};
        char text[64];
        strftime(text, sizeof text, "%Y %m %d %I:%M:%S:%p %H:%M:%S",
                 localtime_r(&seconds, &fields));
        return CUlString(text);
    };
    CUlString before;
    CUlString expanded;
    // Repeated if the second changed during the expansion, as the two clock readings could then
    // differ rightly.
    do {
        before = now();
        expanded = Expand("{general.renderstartdateyear} {General.RenderStartDateMonth} "
                          "{General.RenderStartDateDay} {General.RenderStartTime12hrs} "
                          "{General.RenderStartTime24hrs}");
    } while (now() != before);
    EXPECT_EQ(expanded, before);
    EXPECT_EQ(mReported, "");
    // The order of the fields depends on the locale; the year's last digits are in all of them.
    EXPECT_TRUE(Expand("{General.RenderStartDate}").Contains(before.Mid(2, 2)));
}

TEST_F(RenderTokens, TheListingIsSortedAndHidesInternalValues)
{
    // Sorting ignores case, which puts "reel" between "General" and "Src". Values worked out from
    // the job are listed among its own, while Internal.Secret is left out.
    EXPECT_EQ(Expand("{__All}"), "General.EditNumber: 3\n"
                                 "reel: A001\n"
                                 "Src.FrameIndex: 30\n"
                                 "Src.FrameNumber: 42\n"
                                 "Src.TimeCode: 00:01:00:05\n"
                                 "Src.TimeCodeFrames: 1505\n"
                                 "Src.TimeCodeFromFrameIndex: 00:00:01:05\n"
                                 "Src.TimeCodeFromFrameNo: 00:00:01:17\n"
                                 "TimeLine.FrameRate: 25\n"
                                 "TimeLine.Position: 100\n"
                                 "TimeLine.TimeCode: 00:00:04:00\n");
    mJob.Remove("Src.TimeCode");
    EXPECT_FALSE(Expand("{__All}").Contains("Src.TimeCodeFrames"));
    // With its source gone the token gives nothing; the offset must not be applied to a zero and
    // yield "1".
    EXPECT_EQ(Expand("{Src.TimeCodeFrames+1}"), "");
}

TEST_F(RenderTokens, StrippingLeavesTheLiteralText)
{
    CUlString text = "a{b}c{d}e";
    StripTokens(text);
    EXPECT_EQ(text, "ace");
}

} // namespace
