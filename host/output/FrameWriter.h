// Saves frames: as one PNG file each when the output's name ends in ".png", else as raw frames one
// after the other.
#pragma once

#include "host/output/OutputFile.h"
#include "platform/framework/IVideoFrame.h"

#include <memory>
#include <string>

namespace Solvane {

struct FrameOutput
{
    /// For PNG files, "%d" or "%04d" stands for the frame number.
    std::string path;
    /// The movie, which is never written over.
    std::filesystem::path source;
    int64_t frameCount = 1;
    /// PNG files get an alpha channel when this is set and the frames have one.
    bool keepAlpha = false;
};

class FrameWriter
{
public:
    /// Throws UsageError when several PNG files would get the same name.
    static std::unique_ptr<FrameWriter> Create(const FrameOutput& output);

    virtual ~FrameWriter() = default;

    virtual void Write(int32_t number, const TV::VideoFrameRef& frame) = 0;
    /// Raw output appears only now; PNG files have appeared one by one.
    virtual void Finish() = 0;
};

/// Top row first, without padding between rows, and planes as Y, U, V. A v210 row keeps the length
/// that belongs to that format. Compressed frames are written as they are.
void WriteRawFrame(const TV::VideoFrameRef& frame, OutputFile& file);

} // namespace Solvane
