// solvane frames MOVIE [--pick LIST] [--format FOURCC] [--draft N] [--sync] -o OUT
#include "host/driver/FrameStream.h"
#include "host/output/FrameWriter.h"
#include "host/output/Progress.h"
#include "host/output/UsageError.h"
#include "host/solvane/Commands.h"

namespace Solvane {
namespace {

SvPixelFormat ParsePixelFormat(const std::string& text)
{
    // Four spaces and the terminator, so sizeof is 5 and texts of up to four characters pass.
    // Shorter ones stay padded on the right: "raw" becomes "raw ".
    char name[] = "    ";
    if (text.size() >= sizeof name) {
        throw UsageError("--format: '" + text + "' is not a four-character code");
    }
    text.copy(name, text.size());
    // Without --format the text is empty, and Any leaves the choice to ChooseFrameFormat in place
    // of a code of four spaces.
    return text.empty() ? SvPixelFormat::Any : SvPixelFormat{MakeHostFourCC(name)};
}

class FramesCommand final : public Command
{
public:
    void Declare(Arguments& arguments) override
    {
        arguments.Movie(mMovie);
        arguments.Pick(mPick);
        arguments.Optional("--format", mFormat,
                           "One of the movie's pixel formats (default: its first)");
        arguments.Optional("--draft", mDraft,
                           "A draft size: 1 is half, 2 a quarter (default: 0, full size)");
        arguments.Flag("--sync", mOptions.synchronous, "Ask for one frame at a time");
        arguments.Output(
            mOutput,
            "NAME.png, with %d for the frame number; any other name, or -, gets raw frames");
    }

    void Run(const Plugin& plugin) override
    {
        // Parsed before the movie is opened, so that a malformed code is reported as bad usage
        // whatever state the movie is in.
        const SvPixelFormat pixelFormat = ParsePixelFormat(mFormat);
        const Movie movie(plugin, mMovie);
        const FrameFormat format = movie.ChooseFrameFormat(pixelFormat, mDraft);
        // Without --pick every frame is taken, which can be settled only now that the movie is
        // open and its frame count known.
        const FramePick pick = mPick.value_or(FramePick::All(movie.GetFrameCount()));

        FrameStream stream(movie, pick, format, mOptions);
        const bool hasAlpha = movie.GetInfo().alpha == AlphaCode::Straight;
        // Created after the format is chosen and the stream set up, so a failure in either comes
        // before there is a writer. It is told the number of frames in advance.
        const auto writer = FrameWriter::Create({mOutput, mMovie, pick.GetCount(), hasAlpha});
        Progress progress("frames", pick.GetCount());
        // An empty result ends the loop. Each frame is destroyed at the end of its round, before
        // the next is fetched, so this loop holds one at a time.
        while (const auto frame = stream.Next()) {
            writer->Write(frame->number, frame->picture);
            progress.Advance();
        }
        // Reached only after the last frame; an exception from the stream or the writer skips it.
        writer->Finish();
    }

private:
    std::string mMovie;
    std::optional<FramePick> mPick;
    std::string mFormat;
    int32_t mDraft = 0;
    FrameStreamOptions mOptions;
    std::string mOutput;
};

} // namespace

std::unique_ptr<Command> MakeFramesCommand()
{
    return std::make_unique<FramesCommand>();
}

} // namespace Solvane
