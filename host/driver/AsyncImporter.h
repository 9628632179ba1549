// The host's end of an asynchronous importer: its selectors one by one. FrameStream builds on it.
#pragma once

#include "host/driver/Movie.h"

#include <chrono>

namespace Solvane {

class AsyncImporter
{
public:
    /// Throws ImportError when the plug-in makes none. The movie must outlive the object.
    explicit AsyncImporter(const Movie& movie);
    AsyncImporter(const AsyncImporter&) = delete;
    AsyncImporter& operator=(const AsyncImporter&) = delete;
    ~AsyncImporter();

    ImportResult InitiateRead(int32_t frame, const FrameFormat& format) const;
    ImportResult CancelRead(int32_t frame, const FrameFormat& format) const;
    ImportResult Flush() const;

    /// Answers Unsupported for "not yet", which is all that is ever heard of a frame that got lost.
    ImportResult GetFrame(int32_t frame, const FrameFormat& format,
                          TV::VideoFrameRef& picture) const;

    /// Repeats GetFrame whenever something arrives in the frame cache. Empty when the time runs
    /// out. The frame may be one that is marked as failed.
    TV::VideoFrameRef WaitForFrame(int32_t frame, const FrameFormat& format,
                                   std::chrono::milliseconds patience) const;

    /// The cheaper frame nearby that the importer suggests for fast play, if any.
    std::optional<int32_t> AliasFrame(int32_t frame, PlayMode mode, double rate) const;

private:
    ImportResult SendRead(AsyncSelector selector, int32_t frame, const FrameFormat& format) const;

    const Movie& mMovie;
    AsyncEntryFunction mEntry = nullptr;
    void* mImporter = nullptr;
};

} // namespace Solvane
