// A frame's log of how it was produced, one line for each step.
#pragma once

#include "engine/foundation/object/CUlRunTimeTypeInfo.h"
#include "engine/foundation/text/CUlString.h"

#include <memory>
#include <vector>

class CUlPipelineStep : public CUlRunTimeTypeInfo
{
public:
    static uint32_t GetTypeID() { return ClassIdOf<CUlPipelineStep>(); }

    virtual std::unique_ptr<CUlPipelineStep> Clone() const = 0;
    /// Appends the step's line, without a line end.
    virtual void AppendText(CUlString& text) const = 0;

protected:
    CUlPipelineStep() { AddClassId(GetTypeID()); }
};

/// A step for which no room can be found is dropped: the log must never fail an operation.
class CUlPipelinePath
{
public:
    /// A line of free text.
    class CStringStep : public CUlPipelineStep
    {
    public:
        explicit CStringStep(CUlString text);
        static uint32_t GetTypeID() { return ClassIdOf<CStringStep>(); }

        std::unique_ptr<CUlPipelineStep> Clone() const override;
        void AppendText(CUlString& text) const override { text += mText.View(); }

    private:
        CUlString mText;
    };

    uint32_t GetCount() const { return static_cast<uint32_t>(mSteps.size()); }
    const CUlPipelineStep& GetAt(uint32_t index) const { return *mSteps.at(index); }

    void AppendStep(std::unique_ptr<CUlPipelineStep> step) { AppendStepIndex(std::move(step)); }
    /// The step's index, or -1 when it was dropped.
    int32_t AppendStepIndex(std::unique_ptr<CUlPipelineStep> step);
    void AppendText(CUlString text);
    /// An index beyond the end appends.
    bool InsertAt(uint32_t index, std::unique_ptr<CUlPipelineStep> step);
    /// Puts copies of the other path's steps, in their order, before this path's own.
    void PrependCopy(const CUlPipelinePath& other);
    void Clear() { mSteps.clear(); }

    /// Every line, the last one too, ends with "\n".
    void ToString(CUlString& text) const;

private:
    std::vector<std::unique_ptr<CUlPipelineStep>> mSteps;
};
