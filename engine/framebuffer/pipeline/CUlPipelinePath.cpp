#include "engine/framebuffer/pipeline/CUlPipelinePath.h"

#include <algorithm>
#include <new>

CUlPipelinePath::CStringStep::CStringStep(CUlString text) : mText(std::move(text))
{
    AddClassId(GetTypeID());
}

std::unique_ptr<CUlPipelineStep> CUlPipelinePath::CStringStep::Clone() const
{
    return std::make_unique<CStringStep>(*this);
}

int32_t CUlPipelinePath::AppendStepIndex(std::unique_ptr<CUlPipelineStep> step)
{
    const uint32_t index = GetCount();
    return InsertAt(index, std::move(step)) ? static_cast<int32_t>(index) : -1;
}

void CUlPipelinePath::AppendText(CUlString text)
{
    AppendStep(std::make_unique<CStringStep>(std::move(text)));
}

bool CUlPipelinePath::InsertAt(uint32_t index, std::unique_ptr<CUlPipelineStep> step)
{
    if (!step)
        return false;
    try {
        mSteps.insert(mSteps.begin() + std::min(index, GetCount()), std::move(step));
    } catch (const std::bad_alloc&) {
        // Left unmarked: every caller goes on without the step, and a render that goes on must
        // not have a later failure of its own read as memory that ran out.
        return false;
    }
    return true;
}

void CUlPipelinePath::PrependCopy(const CUlPipelinePath& other)
{
    // Appended first and then moved to the front, because `other` may be this path.
    const uint32_t own = GetCount();
    try {
        for (uint32_t i = 0, count = other.GetCount(); i < count; ++i)
            AppendStep(other.mSteps[i]->Clone());
    } catch (const std::bad_alloc&) {
        // The path only describes the pixels, which are copied already: short of memory it
        // keeps the steps copied so far rather than fail a copy that is done, and, as it goes
        // on, leaves no mark of the memory that ran out.
    }
    std::rotate(mSteps.begin(), mSteps.begin() + own, mSteps.end());
}

void CUlPipelinePath::ToString(CUlString& text) const
{
    text.Empty();
    for (const auto& step : mSteps) {
        step->AppendText(text);
        text += '\n';
    }
}
