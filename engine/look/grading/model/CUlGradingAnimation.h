// A keyframed grading: complete gradings in time order, and the result of the last evaluation,
// which says what key is in force and how far it has faded into the next.
#pragma once

#include "engine/foundation/object/CUlKeyframeEditorInterface.h"
#include "engine/look/grading/model/CUlGradingParamStorage.h"

namespace Kestrine {

/// Evaluating writes into the data block, so threads that share a look hold its mutex for that.
class CUlGradingAnimation : public CUlKeyframeEditorInterface, public CUlUndoData
{
public:
    using KeyRef = CUlGradingParamStorage::Ref;

    struct SEvaluation
    {
        double time = 0;
        uint32_t index = 0;
        bool blends = false; ///< into the key after `index`
        double factor = 0;
    };

    class CData : public CUlUndoData
    {
    public:
        CData() { AddClassId(GetClassId()); }
        /// The keys are copied too, and so get new ids.
        CData(const CData& other);

        static uint32_t GetClassId() { return ClassIdOf<CData>(); }
        uint32_t GetMemorySize() const override;

        CUlString mName;
        std::vector<KeyRef> mKeys;
        mutable SEvaluation mEvaluation;
    };

    /// What the keyframe editor is told of a key.
    enum EKeyKind : uint32_t
    {
        kTweenKey,
        kHoldKey
    };

    /// Tells of NotifyChanged and of destruction.
    static CUlTypedNotifyDistributor sNotifyDistributor;

    /// Null stands for an empty key.
    explicit CUlGradingAnimation(KeyRef firstKey = nullptr);
    /// A deep copy without a change listener.
    CUlGradingAnimation(const CUlGradingAnimation& other);
    CUlGradingAnimation& operator=(const CUlGradingAnimation&) = delete;
    ~CUlGradingAnimation() override;
    /// For a reader, which must add a key before any other use. Otherwise there always is one.
    static CUlSharedRef<CUlGradingAnimation> CreateWithoutKeys();

    static uint32_t GetClassId() { return ClassIdOf<CUlGradingAnimation>(); }

    CData& MakeDataUnique() { return mData.MakeDataUnique(); }
    CUlUndoData* GetUndoData() override { return mData.GetUndoData(); }
    void RestoreUndoData(CUlUndoData* record) override { mData.RestoreUndoData(record); }
    uint32_t GetMemorySize() const override { return mData->GetMemorySize() + sizeof(*this); }

    const CUlString& GetName() const { return mData->mName; }
    void SetName(const CUlString& name) { MakeDataUnique().mName = name; }

    // The keys. Undo records may hold them too: change one only through EditKey or EditKeys.

    uint32_t GetKeyCount() const { return static_cast<uint32_t>(mData->mKeys.size()); }
    std::span<const KeyRef> GetKeys() const { return mData->mKeys; }
    std::span<const KeyRef> EditKeys() { return MakeDataUnique().mKeys; }
    /// The index must be below the count.
    const CUlGradingParamStorage& GetKey(uint32_t index) const { return *GetKeys()[index]; }
    CUlGradingParamStorage& EditKey(uint32_t index) { return *EditKeys()[index]; }
    /// Inserts the key at its time, or replaces the one that is there.
    void PutKey(KeyRef key);
    /// The same as PutKey of each key in turn, in a time that grows as N log N in any order. The
    /// keys must not be null, nor their times NaN.
    void PutKeys(std::vector<KeyRef> keys);
    /// The new key, an empty one for null, takes the old one's time.
    void ReplaceKey(uint32_t index, KeyRef key);
    bool FindKeyWithShader(const CUlShaderParamStorage* layer, uint32_t* index = nullptr) const;
    bool FindKeyWithMask(const CUlShadingMask* mask, uint32_t* index = nullptr) const;

    // Evaluation

    /// Does nothing at the time of the last evaluation.
    void EvaluateAt(double time) const;
    /// For after a change to a key's timing.
    void Reevaluate() const;
    double GetEvaluationTime() const { return mData->mEvaluation.time; }
    uint32_t GetCurrentIndex() const { return mData->mEvaluation.index; }
    CUlGradingParamStorage* GetCurrentKey() const { return GetKeys()[GetCurrentIndex()].Get(); }
    /// Null unless it is being blended in.
    CUlGradingParamStorage* GetNextKey() const;
    /// The weight of the next key.
    double GetBlendFactor() const { return mData->mEvaluation.factor; }
    bool IsKeyframeAtCurrentTime() const;

    // Editing. Only the operations after NotifyChanged call it.

    bool IsAnimated() const override { return GetKeyCount() > 1; }
    double GetFirstKeyframe() const override { return GetKey(0).GetTime(); }
    double GetNextKeyframe(double time, uint32_t* kind) const override;
    void DeleteKeyframe(double time) override;
    void MoveKeyframe(double from, double to) override;
    void NotifyChanged() override;
    /// Adds a copy of the current key at the evaluation time, or toggles the tween of a key there.
    void SetKeyframe();
    void DeleteCurrentKeyframe();
    void ResetKeyframes();
    /// These two move the masks' keys too. Unless `asEdit`, they tell nobody and move the keys of
    /// undo records along. A grading is static with one key, at time 0, and no animated mask.
    void ShiftKeyframes(double offset, bool skipWhenStatic, bool asEdit);
    void ConvertKeyTimes(const IUlTimeMapping& mapping, ETimeMapDirection direction,
                         bool skipWhenStatic, bool asEdit);

    // XML (xml/GradingXml.cpp)

    /// Key times are written through the mapping, which is not owned. Null writes them as they are.
    void SetTimeMapping(const IUlTimeMapping* mapping) { mTimeMapping = mapping; }
    /// The name and one <keyframe> element for each key.
    void WriteKeyframesXml(CUlString& out, uint32_t indent) const;
    /// Reads one <keyframe> element. Throws CUlXMLParseError. `layersRead`, when given, counts the
    /// layers that the look's earlier keys took, and this key's are added to it: a layer beyond
    /// CUlGradingParamStorage::kMaxLookLayers in all is refused before it is built.
    bool ReadKeyframeXml(CUlXMLFile& xml, std::unique_ptr<CUlError>& error,
                         uint32_t* layersRead = nullptr);
    /// The key of ReadKeyframeXml without putting it anywhere; null when it cannot be read. A
    /// reader of many keys gathers them for PutKeys.
    static KeyRef ReadKeyXml(CUlXMLFile& xml, std::unique_ptr<CUlError>& error,
                             uint32_t* layersRead = nullptr);

private:
    uint32_t CountKeysUpTo(double time) const;
    uint32_t FindKeyAt(double time) const;
    void InsertSorted(KeyRef key);
    void RemoveKey(uint32_t index);

    CUlCopyOnWrite<CData> mData;
    const IUlTimeMapping* mTimeMapping = nullptr;
};

/// Passes the key times of the key's masks through the mapping.
void ConvertMaskKeyTimes(CUlGradingParamStorage& key, const IUlTimeMapping& mapping,
                         ETimeMapDirection direction, bool asEdit);

} // namespace Kestrine
