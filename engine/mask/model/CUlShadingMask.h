// A mask restricts a grading layer to a region of the frame: closed, feathered contours whose
// points are animated, or a parametric shape. Coordinates are pixels of a reference frame, y
// downward. Rendering fills caches inside the mask, so one thread at a time uses it.
#pragma once

#include "engine/foundation/errors/CUlError.h"
#include "engine/foundation/geometry/CUlRect.h"
#include "engine/foundation/object/CUlKeyframeEditorInterface.h"
#include "engine/foundation/object/CUlUniqueObject.h"
#include "engine/foundation/xml/IUlXMLObject.h"
#include "engine/mask/raster/SIntersection.h"
#include "engine/settings/curves/IUlTimeMapping.h"
#include "platform/foundation/Status.h"

#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class CUlTypedNotifyDistributor;

namespace boost {
template <class T>
class shared_ptr;
}

namespace HX {
class Device;
}

namespace Kestrine {

enum class EMaskShape : uint32_t
{
    FreeForm,
    // These three are built once, at the first render, and are free-form from then on.
    Square,
    Circle,
    FeatheredEllipse,
    Parametric ///< rebuilt whenever its parameters or the render size change
};

/// The parameters of the parametric shape, in percent.
struct SShapeParameters
{
    double midpoint = 50;
    double roundness = 0;
    double feather = 50;
};

/// What the keyframe editor is told of a keyframe. Of two at one time the lower kind is reported.
enum EMaskKeyframeKind : uint32_t
{
    kInterpolatedKey,
    kHeldKey,
    kSetStart,
    kUnselectedKey,
    kSetStartWithSelection
};

/// Which of a contour's two outlines an editing operation looks at.
enum class EPointChoice
{
    Inner,
    Outer,
    Both
};

/// Where both rasterisers sample frame pixel (x, y), in pixels: its centre, less the nudge that the
/// device gives the vertices to keep the edges of shapes drawn on whole or half pixels off the
/// samples. The CPU engine samples there too, so that the two agree at every soft edge.
inline constexpr double kMaskNudgeX = 0.11, kMaskNudgeY = 0.17;
inline constexpr double kMaskSampleX = 0.5 - kMaskNudgeX, kMaskSampleY = 0.5 - kMaskNudgeY;

/// Where an editing view shows the picture.
struct SMaskView
{
    CUlRect viewport;
    CUlRect image;
    CUlPoint renderSize;
};

class CUlShadingMask : public CUlUniqueObject,
                       public CUlKeyframeEditorInterface,
                       public CUlUndoData,
                       public IUlXMLObject,
                       public IUlXMLObjectFactory
{
public:
    class CContour;

    /// The contours, shared with undo records until the next edit.
    class CData : public CUlUndoData
    {
    public:
        /// With one empty contour, which is active.
        CData();
        CData(const CData& other);
        ~CData() override;

        static uint32_t GetClassId() { return ClassIdOf<CData>(); }
        uint32_t GetMemorySize() const override;

        /// Gives the new contour's index.
        int32_t AddContour(std::unique_ptr<CContour> contour);
        void DeleteAllContours();

        std::vector<std::unique_ptr<CContour>> mContours;
        CUlString mName;             ///< the name that the user sees
        uint32_t mActiveContour = 0; ///< an index, or kNoContour
    };

    /// The spans of all rows, as the device's fill kernel takes them.
    struct SSpanTable
    {
        std::vector<uint32_t> rowStarts; ///< one for each row, and the end of the last
        std::vector<SIntersection> spans;
        uint32_t width = 0;
        uint32_t height = 0;
        double fromX = 0;
        double toX = 0;
    };

    static constexpr uint32_t kNoContour = 0xFFFFFFFF;

    // The model (model/CUlShadingMask.cpp)

    explicit CUlShadingMask(EMaskShape shape = EMaskShape::FreeForm);
    /// A deep copy with an id of its own.
    CUlShadingMask(const CUlShadingMask& other);
    CUlShadingMask& operator=(const CUlShadingMask&) = delete;

    static uint32_t GetClassId() { return ClassIdOf<CUlShadingMask>(); }
    CUlShadingMask* Clone() const override { return new CUlShadingMask(*this); }
    using CUlSharedObject::Release;
    void Release() override { CUlSharedObject::Release(); }
    uint32_t GetMemorySize() const override;

    /// "*mask" and the id: how compositing programs refer to the mask.
    const CUlString& GetInternalName() const { return mInternalName; }
    EMaskShape GetShape() const { return mShape; }
    bool IsEmpty() const;
    const CData& GetData() const { return *mData; }
    /// Call it before any edit of the data or of a contour, or undo records change too.
    CData& MakeDataUnique();
    /// Null when none is active.
    CContour* GetActiveContour() const;
    void SetActiveContour(uint32_t index);
    void Clear();
    void SetTime(double time);

    /// Differs from an earlier answer when the coverage may have changed since.
    uint64_t GetCoverageStamp() const;

    CUlUndoData* GetUndoData() override { return mData.GetUndoData(); }
    void RestoreUndoData(CUlUndoData* record) override;
    CUlUndoData* AsUndoData() override { return this; }
    void SetChangeListener(IUlChangeListener* listener) override;
    IUlChangeListener* GetChangeListener() const override;

    // Keyframes and editing (editing/CUlShadingMaskEditing.cpp). All but IsAnimated, shifting and
    // remapping concern the active contour, and its selected points if there are any.

    bool IsAnimated() const override;
    double GetFirstKeyframe() const override { return GetFirstKeyframe(nullptr); }
    double GetFirstKeyframe(uint32_t* kind) const;
    double GetNextKeyframe(double time, uint32_t* kind) const override;
    void DeleteKeyframe(double time) override;
    void MoveKeyframe(double from, double to) override;
    /// With `skipConstant`, points that were never animated stay as they are.
    void ShiftKeyframes(double offset, bool skipConstant, bool notify);
    void RemapKeyframeTimes(const IUlTimeMapping& mapping, ETimeMapDirection direction,
                            bool skipConstant, bool notify);
    /// The position itself when the outline is out of reach.
    CUlVector2 FindNearestContourPoint(CUlVector2 position, double maxDistance,
                                       EPointChoice which) const;

    // XML (xml/)

    /// Writes nothing for an empty mask.
    void WriteXML(CUlString& out, uint32_t indent) const override;
    /// The children of an element that stands at `indent`: all keys, or only the current values.
    void WriteXMLBody(CUlString& out, uint32_t indent, bool animated) const;
    /// Null for an element without contours or shape values. A bad point is dropped and reported:
    /// the first as `error`, later ones nested in it. Throws CUlXMLParseError.
    static CUlSharedRef<CUlShadingMask> ReadXML(CUlXMLFile& xml, std::unique_ptr<CUlError>& error);
    IUlXMLObject* CreateFromXML(CUlXMLFile& xml) override;

    // Rendering (geometry/Shapes.cpp, raster/, overlay/)

    /// Drawing writes into the mask (the size of one that has none, outlines, spans, triangles),
    /// and the renderers of several threads may draw the masks of one look: hold this meanwhile.
    static std::mutex& GetDrawingMutex();

    /// Builds a built-in or parametric shape into the first contour where that is due.
    void UpdateShape(uint32_t renderWidth, uint32_t renderHeight);
    /// UpdateShape, after a mask without a size has taken the render size.
    void AdoptRenderSize(uint32_t renderWidth, uint32_t renderHeight);
    void PrepareRasterization(const CUlRect& rect, bool collectSpans);
    /// Builds the outlines that both rasterisers draw, with feather bands of a bounded length.
    void PrepareRasterOutlines();
    /// Writes the coverage along y, from x0 to x1, into the `width` floats of row `row` of the
    /// buffer; pixels that no contour covers keep their value. With `collectSpans` the row goes
    /// into the span table instead, and rows must come in order.
    void RasterizeRow(double y, double x0, double x1, uint32_t width, uint32_t row, float* buffer,
                      bool collectSpans);
    const SSpanTable& GetSpanTable() const { return mSpanTable; }

    /// Both draw into the current OpenGL context, in view coordinates.
    void DrawOverlay(const SMaskView& view, bool keyPointsOnly);
    void DrawShaded(const SMaskView& view, std::span<const CUlRect, 2> textures, float opacity,
                    bool invert);

    // Rendering on a GPU (engine/gpu/mask). Both enqueue the writing of every pixel of `output`, a
    // device buffer of one float to a pixel. After a failure it holds what it held.

    /// Draws the first contour only, and as a positive one, with the rows in reverse order. A pixel
    /// is `position * scale + offset`. With `symmetric` a quarter is computed and then mirrored.
    KVL::Status RasterizeOnDevice(const boost::shared_ptr<HX::Device>& device, void* output,
                                  uint32_t width, uint32_t height, CUlVector2 scale,
                                  CUlVector2 offset, bool symmetric);
    /// Draws the span table, rows in order, and uses it up.
    KVL::Status RasterizeSpansOnDevice(const boost::shared_ptr<HX::Device>& device, void* output);

    double mWidth = 0; ///< of the reference frame; 0 until the first render sets it
    double mHeight = 0;
    SShapeParameters mParameters;

private:
    struct SBuiltShape
    {
        SShapeParameters parameters;
        uint32_t width;
        uint32_t height;
    };

    CUlVector2 PrepareDrawing(const SMaskView& view);

    CUlString mInternalName = "*mask" + CUlString::FromUInt(GetID());
    CUlCopyOnWrite<CData> mData;
    EMaskShape mShape;
    std::optional<SBuiltShape> mBuiltShape;
    SSpanTable mSpanTable;
};

/// Tells of edits made through a mask; edits of a contour go to its change listener.
CUlTypedNotifyDistributor& GetMaskDistributor();
void NotifyMaskListeners(CUlShadingMask* mask);

} // namespace Kestrine
