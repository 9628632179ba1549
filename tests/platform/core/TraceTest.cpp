/*
 * Captures trace lines in memory and compares them with what the channel levels should let
 * through. The fixture installs a sink for the length of one test, and the tests then change
 * levels between writes through the same trace site or profile log. Sink and levels belong to the
 * process, not to the fixture, hence the clean-up in its destructor.
 */
#include "platform/core/Assertions.h"
#include "platform/core/CodeProfiler.h"
#include "platform/core/Executors.h"

#include <gmock/gmock.h>

using namespace vodurav::debug;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

class Traces : public testing::Test
{
protected:
    Traces()
    {
        SetTraceSink([this](std::string_view line) { mLines.emplace_back(line); });
    }

    ~Traces() override
    {
        // The sink captures this, so it must be gone before mLines is destroyed.
        SetTraceSink({});
        SetTraceLevel(kAllChannels, kTraceOff);
    }

    std::vector<std::string> mLines;
};

} // namespace

TEST_F(Traces, ASiteFollowsChangesOfItsChannelsLevel)
{
    TraceSite site("Test", 6);
    site.Write("no level");
    SetTraceLevel("Test", 6);
    site.Write("frame {}", 7);
    // The channel's 5 is below the site's 6. The general 10 set next would let the line through,
    // but the channel's own level wins.
    SetTraceLevel("Test", 5);
    SetTraceLevel(kAllChannels, 10);
    site.Write("its own level holds over the general one");

    EXPECT_THAT(mLines, ElementsAre(fmt::format("<{}> <Test> <6> frame 7\r\n",
                                                vodurav::threads::GetCurrentThreadID())));

    // Whatever the message names, the line is one line.
    mLines.clear();
    SetTraceLevel("Test", 6);
    site.Write("opened {}", "two\nlines\r.mov");
    EXPECT_THAT(mLines, ElementsAre(fmt::format("<{}> <Test> <6> opened two\\nlines\\r.mov\r\n",
                                                vodurav::threads::GetCurrentThreadID())));
}

TEST_F(Traces, ProfiledSectionsAndErrorsAreTracedOnlyWhenAskedFor)
{
    auto log = CodeProfilerManager::CreateNewProfileDataLog("Reader::Read", 6);
    // At 5 the section, logged at 6, is neither written nor counted, so the pass at 6 reports one
    // run. The level stays at 6 for the error below.
    for (const int volume : {5, 6}) {
        SetTraceLevel(kAllChannels, volume);
        const ProfileSection section(log);
    }
    EXPECT_THROW(vodurav::config::ThrowError(0, vodurav::config::kInputContractViolation),
                 std::runtime_error);

    EXPECT_THAT(mLines, ElementsAre(HasSubstr("in 1 runs"),
                                    HasSubstr("> An input contract violation has occurred!")));
}
