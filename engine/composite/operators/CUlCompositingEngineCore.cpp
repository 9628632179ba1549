/*
 * Holds what outlives a single render: colour picks and loaded LUT files. A pick waits as a
 * request until AnswerReadoutRequests moves it, now with its value, to the results, where it is
 * fetched oldest first. LUTs are found by resolved path, so two names that lead to one file share
 * one record.
 */
#include "engine/composite/operators/CUlCompositingEngineCore.h"

#include "engine/composite/program/IUlCompositingEngine.h"
#include "engine/foundation/files/FileSystem.h"
#include "engine/look/lut/CUl3DLUT.h"
#include "engine/settings/global/CUlGlobalSettings.h"

namespace Kestrine {

CUlCompositingEngineCore::CUlCompositingEngineCore() = default;
CUlCompositingEngineCore::~CUlCompositingEngineCore() = default;

void CUlCompositingEngineCore::AddColorIDRequest(double x, double y, const CUlString& name)
{
    mReadoutRequests.push_back({x, y, {}, name});
}

bool CUlCompositingEngineCore::FetchColorIDResult(float value[4], CUlString& name)
{
    if (mReadoutResults.empty())
        return false;
    std::ranges::copy(mReadoutResults.front().value, value);
    name = mReadoutResults.front().name;
    mReadoutResults.pop_front();
    return true;
}

const CUl3DLUT* CUlCompositingEngineCore::GetCalibrationLut(const CUlString& name)
{
    CUlString path;
    CUlGlobalSettings::Instance().FindLUTFile(path, name, {});
    const auto cached = std::ranges::find_if(mCalibrationLuts, [&](const auto& record) {
        return record->path.Compare(path, CUlString::ECompare::IgnoreCase) == 0;
    });
    if (cached != mCalibrationLuts.end()) {
        // A hit on A in A, B, C leaves B, C, A. Only the owning pointers move, so LUT pointers
        // handed out earlier stay valid.
        std::rotate(cached, cached + 1, mCalibrationLuts.end());
        return mCalibrationLuts.back()->lut.get();
    }
    if (!FileExists(path, true))
        throw SRenderError{IUlCompositingEngine::kNotAFile};
    auto lut = std::make_unique<CUl3DLUT>();
    if (!lut->LoadFromFile(path, false, ELutKind::Any, true) || lut->GetSize() == 0)
        throw SRenderError{IUlCompositingEngine::kLutNotLoadable};
    // Reached only after a good load, so a failure leaves the list unchanged and the next call
    // tries the file again.
    auto record = std::make_unique<SCalibrationLUT>(SCalibrationLUT{path, std::move(lut)});
    return mCalibrationLuts.emplace_back(std::move(record))->lut.get();
}

} // namespace Kestrine
