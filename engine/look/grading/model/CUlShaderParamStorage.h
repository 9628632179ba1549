// One layer of a grading: the shader that it applies, that shader's parameters, how the layer is
// shown and mixed, and the mask that limits it.
#pragma once

#include "engine/foundation/object/CUlTypedNotify.h"
#include "engine/look/grading/model/CUlMetaDataStorage.h"
#include "engine/look/grading/model/LayerNames.h"
#include "engine/mask/model/CUlShadingMask.h"

namespace Kestrine {

class CUlGradingParamStorage;

/// The components of a vector parameter have one name each: "gain.r", "gain.h" and "gain.x" all
/// reach "gain.X", and likewise for Y, Z and W.
class CUlShaderParamStorage : public CUlMetaDataStorage
{
public:
    struct SProperties
    {
        CUlString shaderName;
        CUlString customName;
        bool visible = true;
        /// The visibility that a linked layer gets back when the layer it follows is shown again.
        bool lockedVisible = false;
        float opacity = 1;
        bool hasMask = false;
        /// The layer uses the mask of the layer before it.
        bool linked = false;
        uint32_t maskIndex = 0;
        uint32_t vectorMask = 0;
        // The state of a view. It is not saved, and changing it is no edit.
        mutable bool shown = true;
        mutable bool marked = false;
    };

    class CShaderData : public CData, public SProperties
    {
    public:
        CShaderData() { AddClassId(GetClassId()); }
        /// With a mask of its own.
        CShaderData(const CShaderData& other);

        static uint32_t GetClassId() { return ClassIdOf<CShaderData>(); }
        CShaderData* Clone() const override { return new CShaderData(*this); }
        uint32_t GetMemorySize() const override;

        /// Made on first use, also in a shared block.
        mutable CUlSharedRef<CUlShadingMask> ownMask;
    };

    /// The tonal ranges that a "Primary" layer changes.
    struct SModifiedRanges
    {
        bool general = false;
        bool low = false;
        bool mid = false;
        bool high = false;

        bool operator==(const SModifiedRanges&) const = default;
    };

    /// The highest mask index and vector-mask choice.
    static constexpr uint32_t kMaxMaskChoice = 2;

    /// Tells of undo and destruction, not of edits.
    static CUlTypedNotifyDistributor sNotifyDistributor;
    static void AddNotifyListener(CUlTypedNotify* listener);
    static void RemoveNotifyListener(CUlTypedNotify* listener);

    explicit CUlShaderParamStorage(const CUlString& shaderName = {},
                                   const CUlString& customName = {});
    /// A deep copy that belongs to no stack.
    CUlShaderParamStorage(const CUlShaderParamStorage& other);
    ~CUlShaderParamStorage() override;

    static uint32_t GetClassId() { return ClassIdOf<CUlShaderParamStorage>(); }
    static CUlString NormalizeName(CUlString name);

    void SetNumber(const CUlString& name, double number,
                   const CUlString& defaultText = {}) override;
    void SetText(const CUlString& name, const CUlString& text,
                 const CUlString& defaultText = {}) override;
    const CUlValue* FindValue(const CUlString& name) const override;
    CUlValue* FindOrAddValue(const CUlString& name,
                             const CUlMetaDataStorage* source = nullptr) override;
    CUlSharedRef<CData> CreateData() const override { return MakeSharedRef<CShaderData>(); }
    /// Notifies, also when the record was refused.
    void RestoreUndoData(CUlUndoData* record) override;
    /// Becomes like the source without a copy, until either is edited.
    void ShareData(CUlShaderParamStorage& source);

    /// The stack that holds the layer; null for a free one.
    CUlGradingParamStorage* GetOwner() const { return mOwner; }

    const CUlString& GetShaderName() const { return Data().shaderName; }
    bool IsShader(std::string_view name) const { return GetShaderName().EqualsNoCase(name); }
    void SetShaderName(const CUlString& name) { Edit().shaderName = name; }
    const CUlString& GetCustomName() const { return Data().customName; }
    void SetCustomName(const CUlString& name) { Edit().customName = name; }

    bool IsVisible() const { return Data().visible; }
    /// This layer alone; CUlGradingParamStorage::SetLayerVisible takes linked layers along.
    void SetVisible(bool visible) { Edit().visible = visible; }
    bool IsLockedVisible() const { return Data().lockedVisible; }
    void SetLockedVisible(bool visible) { Edit().lockedVisible = visible; }
    float GetOpacity() const { return Data().opacity; }
    void SetOpacity(float opacity) { Edit().opacity = opacity; }

    bool IsShownFlag() const { return Data().shown; }
    void SetShown(bool shown) const { Data().shown = shown; }
    bool IsMarked() const { return Data().marked; }
    void SetMarked(bool marked) const { Data().marked = marked; }

    bool HasMask() const { return Data().hasMask; }
    void SetHasMask(bool hasMask) { Edit().hasMask = hasMask; }
    uint32_t GetMaskIndex() const { return Data().maskIndex; }
    void SetMaskIndex(uint32_t index) { Edit().maskIndex = index; }
    uint32_t GetVectorMask() const { return Data().vectorMask; }
    void SetVectorMask(uint32_t choice) { Edit().vectorMask = choice; }
    bool IsLinked() const { return Data().linked; }
    /// Linking drops the layer's own mask.
    void SetLinked(bool linked);

    /// The mask of the nearest layer at or before this one that is not linked. Where that has none,
    /// FindShadingMask gives null, and the other two give it an empty one.
    /// Engines on several threads may ask at once; the empty mask is made once.
    CUlShadingMask* FindShadingMask() const;
    CUlShadingMask* GetShadingMask() const;
    /// The mask for editing: no undo record of the layer holds it.
    CUlShadingMask& EditShadingMask();
    /// Takes a reference of its own. A free layer that is linked keeps no mask.
    void SetShadingMask(CUlShadingMask* mask);

    /// Masks count as equal only when they are the same object.
    bool Equals(const CUlShaderParamStorage& other) const;
    SModifiedRanges GetModifiedRanges() const;
    /// Whether the layer leaves the picture as it is (Bypass.cpp).
    bool IsBypassed(bool ignoreGrayOut) const;

    // The <shader> element (xml/LayerXml.cpp)

    /// Without `maskKeys`, a mask is written as it stands at its current time.
    void WriteXml(CUlString& out, uint32_t indent, bool maskKeys) const;
    /// Null for an empty element. A bad mask is dropped and reported. Throws CUlXMLParseError.
    static std::unique_ptr<CUlShaderParamStorage> ReadXml(CUlXMLFile& xml,
                                                          std::unique_ptr<CUlError>& error);

private:
    friend class CUlGradingParamStorage;

    const CShaderData& Data() const { return static_cast<const CShaderData&>(GetValues()); }
    CShaderData& Edit() { return static_cast<CShaderData&>(MakeDataUnique()); }
    uint32_t FindMaskHolder() const;
    const CUlShaderParamStorage& GetMaskHolder() const;
    CUlShaderParamStorage& EditMaskHolder();

    CUlGradingParamStorage* mOwner = nullptr;
};

/// Whether the shader name begins with "__Group".
bool IsGroupMarker(const CUlShaderParamStorage& layer);
bool IsGroupBegin(const CUlShaderParamStorage& layer);
bool IsGroupEnd(const CUlShaderParamStorage& layer);
/// What the layer adds to the depth of groups: 1, -1 or 0.
int32_t GetGroupStep(const CUlShaderParamStorage& layer);

/// A parameter without a default never is at it; one with the noop mark always is.
bool IsAtDefault(const CUlValue& parameter);

} // namespace Kestrine
