// One complete grading at one moment: a stack of layers that are applied first to last, and the
// timing of the key that it forms in a keyframed grading. Marker layers bracket groups, which nest.
#pragma once

#include "engine/look/grading/model/CUlShaderParamStorage.h"

namespace Kestrine {

/// One thread at a time edits a storage. An edit may replace every layer by a copy, so a pointer to
/// a layer is good until the first edit after an undo record was taken or restored.
class CUlGradingParamStorage : public CUlUniqueObject,
                               public CUlUndoableObject,
                               public CUlUndoData,
                               public IUlXMLObject,
                               public IUlXMLObjectFactory
{
public:
    using Ref = CUlSharedRef<CUlGradingParamStorage>;

    class CData : public CUlUndoData
    {
    public:
        CData() { AddClassId(GetClassId()); }
        CData(const CData& other);

        static uint32_t GetClassId() { return ClassIdOf<CData>(); }
        uint32_t GetMemorySize() const override;

        std::vector<std::unique_ptr<CUlShaderParamStorage>> mLayers;
        uint32_t mSelectedLayer = 0;
    };

    /// Yields the layers as const references.
    struct SLayerRange
    {
        struct SIterator
        {
            using value_type = CUlShaderParamStorage;
            using difference_type = std::ptrdiff_t;

            const value_type& operator*() const { return **place; }
            SIterator& operator++()
            {
                ++place;
                return *this;
            }
            SIterator operator++(int) { return {place++}; }
            bool operator==(const SIterator&) const = default;

            const std::unique_ptr<CUlShaderParamStorage>* place = nullptr;
        };

        SIterator begin() const { return {layers.data()}; }
        SIterator end() const { return {layers.data() + layers.size()}; }

        std::span<const std::unique_ptr<CUlShaderParamStorage>> layers;
    };

    /// The look rendered over a cube of `size` points to an edge: RGB triples, red varying fastest.
    struct SBakedLut
    {
        uint32_t size;
        std::span<const float> triples;
    };

    /// Tells of undo and destruction, not of edits.
    static CUlTypedNotifyDistributor sNotifyDistributor;
    static void AddNotifyListener(CUlTypedNotify* listener);
    static void RemoveNotifyListener(CUlTypedNotify* listener);

    CUlGradingParamStorage() { AddClassId(GetClassId()); }
    /// A deep copy with an id and a name of its own.
    CUlGradingParamStorage(const CUlGradingParamStorage& other);
    CUlGradingParamStorage& operator=(const CUlGradingParamStorage&) = delete;
    ~CUlGradingParamStorage() override;

    static uint32_t GetClassId() { return ClassIdOf<CUlGradingParamStorage>(); }
    CUlGradingParamStorage* Clone() const override { return new CUlGradingParamStorage(*this); }
    using CUlSharedObject::Release;
    void Release() override { CUlSharedObject::Release(); }

    /// "*grading" and the id: how compositing programs refer to the storage.
    const CUlString& GetName() const { return mName; }
    uint32_t RenewID() override;
    /// Copies the layers and the timing.
    void Assign(const CUlGradingParamStorage& source);
    /// Also takes a new id.
    void AssignLayers(const CUlGradingParamStorage& source, bool layersOnly);

    virtual CData& MakeDataUnique();
    CUlUndoData* GetUndoData() override { return mData.GetUndoData(); }
    /// Takes a copy of a record that another storage is using.
    void RestoreUndoData(CUlUndoData* record) override;
    CUlUndoData* AsUndoData() override { return this; }
    uint32_t GetMemorySize() const override;

    // Timing. The tween flag and the eases govern the segment that ends at this key.

    double GetTime() const { return mTiming.time; }
    /// A keyframed grading is not sorted again: use its MoveKeyframe.
    void SetTime(double time) { mTiming.time = time; }
    bool GetTween() const { return mTiming.tween; }
    void SetTween(bool tween) { mTiming.tween = tween; }
    double GetEaseIn() const { return mTiming.easeIn; }
    void SetEaseIn(double slope) { mTiming.easeIn = slope; }
    double GetEaseOut() const { return mTiming.easeOut; }
    void SetEaseOut(double slope) { mTiming.easeOut = slope; }

    // The stack. An index past the end gives null, or changes nothing.

    /// The most layers that a reader puts in one stack. A stack as a look's author makes it holds
    /// some tens; the limit keeps a document of many small layers from taking memory and render
    /// time out of proportion to its size.
    static constexpr uint32_t kMaxLayers = 1024;
    /// The most layers that a reader puts in all the keys of one look: 64 keys of the most that a
    /// key holds, or some 2,000 keys of the 30 layers of a camera look. Without it a document of
    /// many keys of small layers would take memory out of proportion to its size all the same.
    static constexpr uint32_t kMaxLookLayers = 131072;

    uint32_t GetShaderCount() const { return static_cast<uint32_t>(mData->mLayers.size()); }
    const CUlShaderParamStorage* GetShader(uint32_t index) const;
    SLayerRange GetShaders() const { return {mData->mLayers}; }
    CUlShaderParamStorage* EditShader(uint32_t index);
    /// kNoIndex when the layer is not in the stack.
    uint32_t FindShader(const CUlShaderParamStorage* layer) const;
    bool ContainsShader(const CUlShaderParamStorage* layer) const;
    /// The new index, or kNoIndex when memory ran out.
    uint32_t AppendShader(std::unique_ptr<CUlShaderParamStorage> layer);
    bool InsertShader(uint32_t index, std::unique_ptr<CUlShaderParamStorage> layer);
    void RemoveShader(uint32_t index);
    /// From `first` up to, but not including, `end`.
    void RemoveShaders(uint32_t first, uint32_t end);

    uint32_t GetSelectedLayer() const { return mData->mSelectedLayer; }
    /// Clamped to the last layer.
    void SetSelectedLayer(uint32_t index);
    /// The layers linked to this one are hidden with it, and come back as they were.
    void SetLayerVisible(uint32_t index, bool visible);
    void SetShownAt(uint32_t index, bool shown) const;
    void SetAllShown() const;

    /// Whether no layer changes the picture.
    bool IsBypassed(bool ignoreGrayOut) const;
    bool HasGrayOut() const;
    void ClearGrayOut();
    bool HasVectorMask() const;
    bool HasAnimatedMask() const;
    /// Gives the mask to the first layer and links all others to it.
    void ShareMaskAmongLayers(CUlShadingMask* mask);

    // Groups and the selection (CUlGradingParamStorageGroups.cpp)

    /// Inserts marked copies of the source's layers. With a title they become a group, unless
    /// `reuseGroup` is set and they are one already, which then takes the title. Unless
    /// `keepMarks`, other marks are cleared and the source's selected layer becomes ours.
    bool InsertGroup(uint32_t index, const CUlGradingParamStorage& source, const CUlString& title,
                     bool reuseGroup, bool keepMarks);
    /// The index after the layer that closes the group opened at `begin`, else the layer count.
    uint32_t FindGroupEnd(uint32_t begin) const;
    /// Copies of the layers from `first` up to, but not including, `end`.
    Ref ExtractShaders(uint32_t first, uint32_t end) const;
    /// Balances the group markers, and sees that linked layers have one before them to follow.
    void NormalizeLayers();

    /// Whether the stack begins with the group that the host's colour panel edits. The next four
    /// concern that group, and give 0 or null or do nothing in any other stack.
    bool IsHostColorGrading() const;
    uint32_t GetFirstGroupEnd() const { return IsHostColorGrading() ? FindGroupEnd(0) : 0; }
    Ref ExtractFirstGroup() const;
    void RemoveFirstGroup() { RemoveShaders(0, GetFirstGroupEnd()); }
    /// Removes the values named "__*", which makes it an ordinary stack.
    void RemoveInternalValues();

    /// The selection is the selected layer and the marked ones; a group's last layer stands for the
    /// whole group. `indexToAdjust` follows its layer.
    void RemoveSelection(uint32_t* indexToAdjust = nullptr);
    Ref ExtractSelection() const;
    uint32_t CountSelection() const;
    void ClearMarks() const;
    /// Marks every layer that shares its mask with one of the selection.
    void MarkLinkedGroups() const;

    // The <Grading> element (xml/GradingXml.cpp)

    /// Writes nothing when every layer is bypassed.
    void WriteXML(CUlString& out, uint32_t indent) const override;
    IUlXMLObject* CreateFromXML(CUlXMLFile& xml) override;
    /// CreateFromXML with its error. Both throw CUlXMLParseError.
    static Ref ReadXML(CUlXMLFile& xml, std::unique_ptr<CUlError>& error);

    // ".look" files (xml/LookFile.cpp)

    /// Appends the file's layers. `lutSize` gets the size of its baked LUT, if it has one.
    bool ReadLookText(const CUlString& text, uint32_t& lutSize, bool keepColorSpace,
                      std::unique_ptr<CUlError>* error = nullptr);
    /// Replaces `out`. A mask that is not empty is first given to the selected layer.
    void WriteLookExport(CUlString& out, CUlShadingMask* mask, const SBakedLut& lut = {});
    /// Bakes a LUT of that size, if it is not 0. Defined with the CPU renderer.
    void WriteLookExport(CUlString& out, CUlShadingMask* mask, uint32_t lutSize);

private:
    struct STiming
    {
        double time = 0;
        bool tween = false;
        double easeIn = 1;
        double easeOut = 1;
    };

    CUlString MakeName() const { return "*grading" + CUlString::FromUInt(GetID()); }
    void SetOwnerOfLayers(CUlGradingParamStorage* owner);
    void ReplaceData(CUlSharedRef<CData> data);
    bool IsInSelection(uint32_t index) const;
    std::vector<bool> FindSelection(bool withLoneGroupBegins) const;

    /// Its layers point back at us, so no other storage ever shares it; only undo records do.
    CUlCopyOnWrite<CData> mData;
    CUlString mName = MakeName();
    STiming mTiming;
};

/// Brings the key's animated masks to that time, and the others to their first keyframe.
void SetMaskTime(CUlGradingParamStorage& key, double time);

} // namespace Kestrine
