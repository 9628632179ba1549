// What both renderers keep across renders in the same way, whatever their frames: the LUT files
// that source steps name and the queues of colour readouts.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace Kestrine {

class CUl3DLUT;
class CUlGradingParamStorage;

class CUlCompositingEngineCore
{
public:
    /// A colour pick: where, as fractions of the width and height, and what was found there.
    struct SVecColorID
    {
        double x = 0, y = 0;
        std::array<float, 4> value{};
        CUlString name;
    };

    /// A LUT file that a source step named, kept for the engine's life.
    struct SCalibrationLUT
    {
        CUlString path;
        std::unique_ptr<CUl3DLUT> lut;
    };

    void AddColorIDRequest(double x, double y, const CUlString& name);
    /// False, and the outputs untouched, when no result is waiting.
    bool FetchColorIDResult(float value[4], CUlString& name);
    /// Requests are answered from the picture after this layer of this grading.
    void SetReadoutTarget(CUlGradingParamStorage* grading, uint32_t layer)
    {
        mReadoutGrading = grading;
        mReadoutLayer = layer;
    }

protected:
    CUlCompositingEngineCore();
    ~CUlCompositingEngineCore();

    /// Loaded once, then kept. Throws SRenderError for a name that finds no file, or a file that
    /// is no LUT.
    const CUl3DLUT* GetCalibrationLut(const CUlString& name);

    /// Answers every waiting request from a picture of this size; `read(column, row, value)`
    /// reads one pixel. Positions outside 0..1 get no answer. With `bottomUp` the rows count from
    /// the bottom of the picture.
    template <class Read>
    void AnswerReadoutRequests(uint32_t width, uint32_t height, bool bottomUp, Read read)
    {
        while (!mReadoutRequests.empty()) {
            SVecColorID request = std::move(mReadoutRequests.front());
            mReadoutRequests.pop_front();
            if (!(request.x >= 0 && request.x <= 1 && request.y >= 0 && request.y <= 1) ||
                width == 0 || height == 0)
                continue;
            // A position at the far edge rounds to one past the last pixel, which is not there.
            const double y = bottomUp ? 1 - request.y : request.y;
            const auto column =
                std::min<uint32_t>(uint32_t(std::floor(width * request.x + 0.5)), width - 1);
            const auto row = std::min<uint32_t>(uint32_t(std::floor(height * y + 0.5)), height - 1);
            read(column, row, request.value.data());
            mReadoutResults.push_back(std::move(request));
        }
    }

    CUlGradingParamStorage* mReadoutGrading = nullptr;
    uint32_t mReadoutLayer = 0;
    std::deque<SVecColorID> mReadoutRequests;
    std::deque<SVecColorID> mReadoutResults;

private:
    /// In order of last use, the most recent last.
    std::vector<std::unique_ptr<SCalibrationLUT>> mCalibrationLuts;
};

} // namespace Kestrine
