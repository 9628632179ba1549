// A look: a keyframed grading with the LUTs that its layers name, its properties and its identity.
// It is what a look document holds, what the importer makes of a camera's LUT, and what the host's
// colour panel edits through numbered parameters.
#pragma once

#include "engine/foundation/containers/CUlList.h"
#include "engine/foundation/crypto/CUlGuid.h"
#include "engine/look/grading/model/CUlGradingAnimation.h"
#include "engine/look/grading/panel/PanelParameters.h"
#include "engine/look/lut/CUl3DLUT.h"
#include "engine/settings/values/CUlPropertyList.h"

#include <optional>

class CUlAnimation;
class CUlFastFrameBuffer;

namespace Kestrine {

/// One thread at a time edits a look. All but the LUT list needs the keyframed grading to be set,
/// as it is in every look that a static function here has made.
class CGrading
{
public:
    static constexpr uint32_t kCurrentVersion = 2;
    /// As the time of a query: ask about every key.
    static constexpr double kEveryKey = DBL_MAX;

    // Making looks. Those that read give null for what they cannot read.

    /// Without a keyframed grading or properties.
    CGrading();
    /// A deep copy with a UUID of its own.
    CGrading(const CGrading& other);
    CGrading& operator=(const CGrading&) = delete;
    virtual ~CGrading() = default;

    /// With one key, which is empty unless given.
    static std::unique_ptr<CGrading> Create(uint32_t version,
                                            CUlGradingParamStorage::Ref key = nullptr);
    /// The default grading with the LUT as its preset. An empty name is made up from the table.
    /// On failure `why` says what is wrong, as ParseLutFile does.
    static std::unique_ptr<CGrading> CreateFromLut(const void* bytes, size_t count,
                                                   const CUlString& name,
                                                   std::string* why = nullptr);
    /// The length in bytes of the look document of CreateFromLut with an empty name, for a cube of
    /// `size` points to an edge over the domain 0 to 1, told without the cube: a name made up from
    /// the table is as long whatever the table. None while some LUT is known (KnownLuts.h), which
    /// only the table tells, and for a size that no cube has.
    static std::optional<size_t> MeasureLookXmlOfCube(uint32_t size);
    /// The default grading with the colour correction as its preset; see ReadCdl.
    static std::unique_ptr<CGrading> CreateFromCdl(const CUlString& textOrPath,
                                                   std::string* why = nullptr);
    /// From the text of a ".look" file. A host colour grading is `complete` and becomes the only
    /// key; any other becomes the default grading's preset, titled by the path's file name. The
    /// root element may have any name. On failure `why`, if given, says what is wrong.
    static std::unique_ptr<CGrading> CreateFromLookText(const CUlString& text,
                                                        const CUlString& path,
                                                        bool* complete = nullptr,
                                                        std::string* why = nullptr);
    /// A ".look" of either kind, told apart by its root element: the look document ("Kestrine",
    /// ReadLookXml) or the look file ("look", CreateFromLookText). A text whose root is neither
    /// holds no look. On failure `why`, if given, names the kind and what is wrong.
    static std::unique_ptr<CGrading>
    ReadLookOfEitherKind(std::string_view text, const CUlString& path, std::string* why = nullptr);
    /// The look at that time over a lattice of `size` points to an edge, as ".cube" text; empty
    /// when it cannot be rendered. Defined with the CPU renderer.
    CUlString MakeCubeText(uint32_t size, double time) const;

    const CUlGuid& GetGuid() const { return mGuid; }
    /// The list owns its LUTs: add one by appending it.
    CUlDeletingList<CUl3DLUT>& GetLuts() { return mLuts; }
    const CUlDeletingList<CUl3DLUT>& GetLuts() const { return mLuts; }

    // The look document (xml/LookXml.cpp). Texts are written once and kept: after an edit, call
    // ClearCachedTexts. A pointer to a text is good until the next of these calls.

    /// On failure `why`, if given, says what is wrong, such as "a look document, it holds no
    /// keyframe" or a key of more layers than are read.
    static std::unique_ptr<CGrading> ReadLookXml(std::string_view text, std::string* why = nullptr);
    /// Fills an existing look, which a failure leaves alone.
    static bool ReadLookXml(std::string_view text, CGrading& look, std::string* why = nullptr);
    /// Gives the length in bytes.
    int32_t WriteLookXml();
    const char* GetLookXml();
    /// The document of GetLookXml, handed over: the look keeps no text, so that the document of a
    /// large table is held once.
    CUlString TakeLookXml();
    /// These two first remove from the look itself the files that are marked not to be embedded.
    int32_t WriteSelfContainedLookXml();
    const char* GetSelfContainedLookXml();
    /// The key in force at that time as a ".look" file, without a baked LUT.
    const char* GetLookExportXml(double time);
    void ClearCachedTexts();
    /// Makes the LUT list hold just the LUTs that the layers name, loading those that are missing.
    void SyncLuts();

    // The host colour group and its parameter map (panel/ParameterMap.cpp)

    /// Finds each parameter's layer in the first key. A host colour group that lacks one of them is
    /// removed from every key.
    void BuildParameterMap();
    /// Call it after changing the first key's stack, also by undo.
    void InvalidateParameterMap() { mMap = {}; }
    /// The index of the parameter's layer, or kNoIndex.
    uint32_t GetParameterLayer(int32_t index);
    /// Puts the default group in front of a look that has none.
    void EnsureHostColorGroup();
    /// Gives every later key the first key's host colour group.
    void PropagateFirstGroup();

    // The panel's parameters (panel/ParameterAccess.cpp). Readers look at the first key and give
    // zero, false or nothing for a value that was never set; writers change every key.

    static EParameterKind GetParameterKind(int32_t index) { return GetPanelParameter(index).kind; }
    double GetParameterValue(int32_t index);
    bool GetParameterBool(int32_t index);
    /// Only the LUT and the preset have a text.
    CUlString& GetParameterText(CUlString& text, int32_t index);
    /// Any output may be null. A tint that was never set gives 1.
    void GetParameterXYZ(int32_t index, double* x, double* y, double* z);
    /// A curve that was never set gives the neutral one.
    void GetParameterCurve(int32_t index, CUlAnimation& curve);

    void SetParameterValue(int32_t index, double value);
    void SetParameterBool(int32_t index, bool value);
    void SetParameterXYZ(int32_t index, double x, double y, double z);
    void SetParameterCurve(int32_t index, const CUlAnimation& curve);
    void SetHdr(bool on);
    /// Sets the basic correction's tone controls, and contrast back to 0, so that the tone curve
    /// matches where the frame's detail lies in brightness, as the look's LUT shows it. The frame
    /// holds 8-bit pixels; it is scaled down and may be drawn into. Nothing changes for a frame
    /// without detail. Defined with the CPU renderer.
    void AutoTone(CUlFastFrameBuffer* frame);

    // The LUT slot and the preset (panel/Presets.cpp, panel/FileSlots.cpp)

    /// Puts a file into either slot; "noembed:" in front keeps it out of a self-contained look. The
    /// present file stays if it has that name or, with `compareFullPath`, that path. False, with
    /// the slot unchanged, when a file that has to be read now cannot be.
    bool SetParameterText(int32_t index, const CUlString& text, bool compareFullPath);
    /// Fills the first key's preset group with a copy of a layer, or of a grading under that title.
    /// Null empties the group.
    void ApplyLook(const CUlRunTimeTypeInfo* look, const CUlString& groupName = {});
    /// Turns a look from an older preset file into a host colour grading with that as its preset.
    bool ConvertLoadedPreset();

    // What a renderer asks. Several threads may ask at once.

    bool IsBypassedAt(double time) const;
    bool HasVectorMaskAt(double time) const;
    bool HasNoNeighbourhoodLayerAt(double time) const;

    uint32_t mVersion = kCurrentVersion;
    CUlSharedRef<CUlGradingAnimation> mGrading;
    std::unique_ptr<CUlPropertyList> mProperties;
    /// Held while the keyframed grading is evaluated and its result is read.
    mutable CUlMutex mMutex;

private:
    struct SParameterMap
    {
        SParameterMap() { layers.fill(kNoIndex); }

        std::array<uint32_t, kParameterCount> layers;
        bool built = false;
        /// Layers follow the host colour group or, without one, the look has an effect.
        bool hasExtraLayers = false;
        bool groupEnsured = false;
    };

    static std::unique_ptr<CGrading> CreateWithPreset(const CUlRunTimeTypeInfo& preset,
                                                      const CUlString& title = {});

    const CUlShaderParamStorage* FindParameterLayer(int32_t index);
    /// In the first key; null when the map has no layer for it.
    CUlShaderParamStorage* EditParameterLayer(int32_t index);
    template <class Edit>
    void EditInEveryKey(int32_t index, Edit edit);
    template <class Test>
    bool AnyKeyAt(double time, Test test) const;

    CUl3DLUT* FindLut(const CUlString& name) const;
    void DeleteLut(const CUl3DLUT* lut);
    CUl3DLUT* FindOrLoadLut(const CUlString& name);
    void ApplyLut(std::unique_ptr<CUl3DLUT> lut);
    void SetIntensity(double percent);
    bool LoadLutSlot(const CUlString& path);
    bool LoadPresetSlot(const CUlString& path);
    void DropUnembeddedFiles();

    CUlDeletingList<CUl3DLUT> mLuts;
    CUlGuid mGuid;
    /// The look document, or the export for mExportTime.
    CUlString mLookText;
    CUlString mSelfContainedText;
    double mExportTime = DBL_MAX;
    SParameterMap mMap;
    bool mIsHdr = false;
};

} // namespace Kestrine
