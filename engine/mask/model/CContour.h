// One closed outline of a mask. Within a point set the points move between keys; where their number
// changes, a new set begins. Editing works on the set in force at the current time, and writes the
// values of each edited point as a key at that time.
#pragma once

#include "engine/mask/model/CUlShadingMask.h"
#include "engine/mask/widget/CUlTransformationWidget.h"

#include <functional>
#include <limits>

class CUlXMLWriter;

namespace Kestrine {

enum class ESelectMode
{
    Replace,
    Add,
    Remove,
    Toggle
};

class CUlShadingMask::CContour
{
public:
    class CPointPair;
    struct SDeviceSetup;

    /// Where the widget stood for one selection.
    struct SWidgetPosition
    {
        std::vector<bool> selection; ///< for each point: it, and its detached feather point
        CUlVector2 centre;
        double angle = 0;
    };

    struct SPointSet
    {
        std::vector<CPointPair> points; ///< the last connects to the first
        double startTime;
        bool hasSelection;
        std::vector<SWidgetPosition> widgetPositions; ///< the most recent first
    };

    /// How the feather quad that ends at a vertex is crossed.
    enum class EFeatherClass
    {
        Unknown,
        Convex,
        SplitFromOuterA,
        SplitFromInnerA,
        Twisted
    };

    /// One vertex of the outline. A vertex on a point belongs to the segment that ends there.
    struct SVertexPair
    {
        CUlVector2 inner;
        CUlVector2 outer;
        double t; ///< the curve parameter within the segment
        double falloffExponent;
        double falloffWeight;
        bool detached;
        uint32_t segment; ///< the index of the point where the segment starts
        EFeatherClass featherClass = EFeatherClass::Unknown;
    };

    struct SPrimitive
    {
        uint32_t type; ///< GL_TRIANGLES, GL_TRIANGLE_STRIP or GL_TRIANGLE_FAN
        std::vector<CUlVector2> vertices;
    };

    struct SOutlineLocation
    {
        CUlVector2 position;
        uint32_t segment;
        double t;
    };

    struct SFalloff
    {
        double exponent = 0;
        double weight = 0;
        bool mixed = false; ///< the points differ
    };

    /// Two sets start at least this far apart, and a moved key stays as far from a set's start.
    static constexpr double kSetGap = 1.0;

    // The model (model/CContour.cpp)

    CContour();
    /// The copy has no change listener.
    CContour(const CContour& other);
    CContour& operator=(const CContour&) = delete;
    ~CContour();

    void SetTime(double time);
    double GetTime() const { return mTime; }
    /// A contour that is not positive inverts its coverage, but only where it covers.
    bool IsPositive() const { return mPositive; }
    void SetPositive(bool positive);
    const std::vector<SPointSet>& GetPointSets() const { return mSets; }
    /// The points of the set in force.
    const std::vector<CPointPair>& GetPoints() const { return mSets[mCurrentSet].points; }
    bool HasSelection() const { return mSets[mCurrentSet].hasSelection; }
    /// Appends a point, with the keys that it has, to the set in force.
    void AppendPoint(CPointPair point);
    bool IsEmpty() const;
    bool IsAnimated() const;
    uint32_t GetMemorySize() const;
    /// Renewed by every change of the shape; no two contours share one.
    uint64_t GetStamp() const { return mStamp; }

    void SetChangeListener(IUlChangeListener* listener) { mChangeListener = listener; }
    IUlChangeListener* GetChangeListener() const { return mChangeListener; }
    void NotifyChangeListener() const;

    // Keys (editing/CContourKeys.cpp)

    double GetFirstKeyframe(bool selectionOnly, uint32_t& kind) const;
    /// Less than `time` when there is none.
    double GetNextKeyframe(double time, bool selectionOnly, uint32_t& kind) const;
    void DeleteKey(double time, bool selectionOnly);
    void DeleteKeyAtCurrentTime(bool selectionOnly);
    void MoveKey(double from, double to, bool selectionOnly);
    /// Where there are keys already, switches them between holding and interpolating.
    void AddKeyframe(bool selectionOnly);
    void ClearAnimation(bool selectionOnly);
    /// The starts of the sets move with the keys.
    void ShiftKeyframes(double offset, bool skipConstant);
    void RemapKeyframeTimes(const IUlTimeMapping& mapping, ETimeMapDirection direction,
                            bool skipConstant);
    void CopyKeysBetweenTimes(double sourceTime, double targetTime, bool interpolate);
    /// Thins the keys of the inner outline in the set that holds the whole range.
    void SimplifyKeys(double from, double to, double tolerance);

    // Point sets (editing/CContourPointSets.cpp)

    /// Starts an empty set at the current time. Tells whether the keys that it displaces
    /// interpolated.
    bool BeginPointSet();
    /// Joins the set in force with neighbours that have as many points.
    void MergeWithNeighbours(bool interpolate);
    void CopyPointsFrom(const CContour& other);
    void BuildShapeInNewSet(EMaskShape shape, CUlVector2 size);
    /// DBL_MAX in the last set.
    double GetNextSetTime() const;

    // Selection (editing/CContourSelection.cpp)

    void SelectAll(bool selected);
    void SelectNearest(CUlVector2 position, double maxDistance, ESelectMode mode,
                       EPointChoice which);
    void SelectInRectangle(CUlVector2 corner, CUlVector2 opposite, ESelectMode mode,
                           EPointChoice which);
    bool HitTestPoints(CUlVector2 position, double maxDistance, EPointChoice which,
                       bool selectedOnly) const;
    /// Makes the nearest tangent handle the active one, or none.
    bool HitTestHandle(CUlVector2 position, double maxDistance, EPointChoice which);
    /// Puts the widget where it last stood for this selection or, with `reset`, at its centre.
    void UpdateWidgetPosition(bool reset);
    CUlTransformationWidget& GetWidget() { return mWidget; }

    // Moving points (editing/CContourTransforms.cpp, editing/CContourFeather.cpp)

    void Translate(CUlVector2 delta, SEditFlags flags);
    void Rotate(double angle, CUlVector2 centre, SEditFlags flags);
    void Scale(CUlVector2 factors, CUlVector2 centre, double cosine, double sine, SEditFlags flags);
    void Shear(CUlVector2 factors, CUlVector2 centre, double cosine, double sine, SEditFlags flags);
    /// Moves the widget too.
    void TranslateSelection(CUlVector2 delta, bool offKey);
    /// Without `notify`, only a point that has a key at the current time is edited.
    void MoveActiveHandle(CUlVector2 delta, bool notify);
    /// Moves feather points away from the shape.
    void Feather(double amount, SEditFlags flags);
    /// Whether a ray from a point of the outline leaves the shape there.
    bool IsOutsideDirection(CUlVector2 from, CUlVector2 towards) const;
    SFalloff GetAverageFalloff(bool selectedOnly) const;
    /// Moves all values alike, so that their mean becomes the one given.
    void SetSelectionFalloff(double exponent, double weight, bool selectedOnly, bool allPoints);

    // The structure of the points (editing/CContourStructure.cpp)

    void SetSplineSmooth(bool spline, bool smooth, bool offKey);
    void SetSplineSmoothAll(bool spline, bool smooth, bool offKey);
    /// A feather point that is selected alone is attached to its point again.
    void DeleteSelectedPoints(bool includingOffKey);
    /// Splits the segment that starts at the point, at every key; gives the new point's index.
    uint32_t InsertPoint(uint32_t point, double t);
    /// Inserts a point on the outline if that is in reach, and appends one otherwise.
    void AddPointAt(CUlVector2 position, double maxDistance, EPointChoice which);

    // Geometry (geometry/)

    /// Both are kept until the shape changes.
    const std::vector<SVertexPair>& BuildOutline();
    const std::vector<SPrimitive>& Tessellate();
    /// The triangles of the primitives, wound as the primitives are.
    std::vector<std::array<CUlVector2, 3>> GetTriangles();
    /// Appends the points of a shape; the parametric one replaces those that are there.
    void BuildShapeContour(EMaskShape shape, CUlVector2 size, const SShapeParameters& parameters);
    /// With both outlines, the outer one wins a tie.
    std::optional<SOutlineLocation> FindNearestOutlinePoint(CUlVector2 position, double maxDistance,
                                                            EPointChoice which);
    bool FindInteriorPoint(CUlVector2& position);
    double GetArea();

    // Rendering and XML (raster/, overlay/, xml/)

    /// Builds the outline that the rows are rasterised from, whose feather bands are no longer
    /// than `length`.
    void PrepareRasterOutline(double length);
    void RasterizeRow(double y, double x0, double x1, uint32_t width, uint32_t row, float* buffer,
                      bool collectSpans);
    /// Appends the spans of the row rasterised last.
    void AppendSpans(std::vector<SIntersection>& table) const;
    /// `scale` takes mask coordinates to pixels of the render.
    void DrawOverlay(const SMaskView& view, CUlVector2 scale, bool active, bool keyPointsOnly);
    void DrawShaded(const SMaskView& view, CUlVector2 scale, std::span<const CUlRect, 2> textures,
                    float opacity, bool invert);
    void WriteXML(CUlXMLWriter& xml, bool animated) const;
    /// Null for an element without children.
    static std::unique_ptr<CContour> ReadXML(CUlXMLFile& xml, std::unique_ptr<CUlError>& error);

    // Rendering on a GPU (engine/gpu/mask)

    /// Kept until the shape or one of the arguments changes.
    const SDeviceSetup& PrepareDeviceTriangles(uint32_t width, uint32_t height, CUlVector2 scale,
                                               CUlVector2 offset);
    KVL::Status RasterizeOnDevice(const boost::shared_ptr<HX::Device>& device, void* output,
                                  uint32_t width, uint32_t height, CUlVector2 scale,
                                  CUlVector2 offset, bool symmetric);

private:
    class CWidget : public CUlTransformationWidget
    {
    public:
        CWidget(const CUlTransformationWidget& state, CContour& contour);

        bool IsActive() const override;
        void Translate(CUlVector2& delta, SEditFlags flags) override;
        void Scale(CUlVector2& factors, SEditFlags flags) override;
        void Shear(CUlVector2& amounts, SEditFlags flags) override;
        void Rotate(double& angle, SEditFlags flags) override;
        void Feather(double amount, SEditFlags flags) override;

    private:
        CContour& mContour;
    };

    std::vector<CPointPair>& Points() { return mSets[mCurrentSet].points; }
    /// The last set that starts at or before the time, if any.
    std::optional<size_t> FindSetAt(double time) const;
    std::optional<size_t> FindSetStartingAt(double time) const;
    double GetStartAfter(size_t set) const;
    /// Picks the set in force again, after the sets have changed.
    void Reselect();
    void EvaluatePoints();
    void InvalidateOutline();
    /// Writes an edited point's values as a key at the current time.
    void Commit(CPointPair& point);

    void DeleteSetStart(size_t set);
    void MoveSetStart(size_t set, double to);
    void MapSetStarts(const std::function<double(double)>& map, bool skipConstant);
    /// Merges the following set into this one if they have as many points.
    bool MergeWithNext(size_t set);
    void SelectionChanged();
    bool TransformPoints(const std::function<CUlVector2(CUlVector2)>& linear, CUlVector2 centre,
                         CUlVector2 shift, SEditFlags flags);
    CUlVector2 GetFeatherDirection(CUlVector2 corner, CUlVector2 arriving,
                                   CUlVector2 leaving) const;
    void FeatherPoint(size_t index, double amount);
    /// BuildOutline's, unless a band is longer than the raster's longest; kept as long.
    std::vector<SVertexPair>& BuildRasterOutline();
    void InsertSpan(const SCrossing& left, const SCrossing& right);
    const float* GetPlaces(float first, float step, uint32_t width);
    void FillRow(double x0, double x1, uint32_t width, float* row);

    IUlChangeListener* mChangeListener = nullptr;
    double mTime = 0;
    bool mPositive = true;
    std::vector<SPointSet> mSets; ///< by start time; never empty
    size_t mCurrentSet = 0;
    CWidget mWidget;
    uint64_t mStamp = 0;

    std::optional<std::vector<SVertexPair>> mOutline;
    std::optional<std::vector<SVertexPair>> mRasterOutline; ///< when it differs from mOutline
    double mLongestRasterBand = std::numeric_limits<double>::infinity();
    std::optional<std::vector<SPrimitive>> mPrimitives;
    uint32_t mCrossingVertexCount = 0;          ///< made by the tessellator, for the memory size
    std::shared_ptr<SDeviceSetup> mDeviceSetup; ///< the GPU renderer's; dropped with the outline
    std::vector<SIntersection> mSpans;          ///< of one row, by their right ends
    std::vector<float> mPlaces;
    float mPlaceStep = 0;
};

} // namespace Kestrine
