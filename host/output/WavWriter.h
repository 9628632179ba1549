// Writes 32-bit float WAV. The length is given beforehand, so the output may be a pipe; what does
// not fit the 4 GiB of a RIFF file becomes RF64.
#pragma once

#include "host/output/OutputFile.h"

#include <string>
#include <vector>

namespace Solvane {

struct WavFormat
{
    uint16_t channels;
    uint32_t sampleRate;
    uint64_t sampleCount; ///< Of each channel.
};

/// Everything that comes before the samples.
std::string MakeWavHeader(const WavFormat& format);

/// Interleaves one vector of samples for each channel.
void WriteWavSamples(const std::vector<std::vector<float>>& channels, OutputFile& file);

} // namespace Solvane
