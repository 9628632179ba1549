// Groups of layers, and the selection.
#include "engine/look/grading/model/CUlGradingParamStorage.h"

namespace Kestrine {
namespace {

template <class... Arguments>
std::unique_ptr<CUlShaderParamStorage> MakeLayer(const Arguments&... arguments)
{
    return std::make_unique<CUlShaderParamStorage>(arguments...);
}

// The count is tested first, so that an empty stack neither dereferences a missing layer nor lets
// count - 1 wrap around.
bool IsBracketed(const CUlGradingParamStorage& stack)
{
    const uint32_t count = stack.GetShaderCount();
    return count >= 2 && IsGroupBegin(*stack.GetShader(0)) &&
           IsGroupEnd(*stack.GetShader(count - 1));
}

} // namespace

bool CUlGradingParamStorage::InsertGroup(uint32_t index, const CUlGradingParamStorage& source,
                                         const CUlString& title, bool reuseGroup, bool keepMarks)
{
    if (index > GetShaderCount())
        return false;
    // Copied at once, since the source may be this very stack.
    CData copies(*source.mData);
    auto& layers = copies.mLayers;
    for (const auto& layer : layers)
        layer->SetMarked(true);
    // Decided before the markers are added: an empty source with a title yields an empty group,
    // which does not claim the selection.
    const bool takesSelection = !keepMarks && !layers.empty();

    // A group's title is the custom name of its closing marker. A source that already has both
    // outer markers is therefore renamed at its last layer instead of being wrapped a second time.
    if (!title.IsEmpty() && reuseGroup && IsBracketed(source)) {
        layers.back()->SetCustomName(title);
    } else if (!title.IsEmpty()) {
        layers.insert(layers.begin(), MakeLayer(ShaderName::kGroupBegin));
        layers.push_back(MakeLayer(ShaderName::kGroupEnd, title));
        // The new opening marker moves each copied layer up by one. With layer 1 selected in the
        // source and index 3, the selection lands on 3 + 2 = 5.
        ++copies.mSelectedLayer;
    }

    MakeDataUnique();
    if (!keepMarks)
        ClearMarks();
    for (uint32_t offset = 0; offset < layers.size(); ++offset)
        if (!InsertShader(index + offset, std::move(layers[offset])))
            return false;
    if (takesSelection)
        SetSelectedLayer(index + copies.mSelectedLayer);
    NormalizeLayers();
    return true;
}

// Gives the index just past the group that opens at `begin`. For begin, A, begin, B, end, end the
// depth runs 1, 1, 2, 2, 1, 0, so the result is 6. A plain layer leaves the depth at 0 and counts
// as a group of one; a group that is not closed reaches to the end of the stack.
uint32_t CUlGradingParamStorage::FindGroupEnd(uint32_t begin) const
{
    int32_t depth = 0;
    for (uint32_t index = begin; index < GetShaderCount(); ++index) {
        depth += GetGroupStep(*GetShader(index));
        if (depth <= 0)
            return index + 1;
    }
    return GetShaderCount();
}

CUlGradingParamStorage::Ref CUlGradingParamStorage::ExtractShaders(uint32_t first,
                                                                   uint32_t end) const
{
    Ref copies = MakeSharedRef<CUlGradingParamStorage>();
    // The end is clipped to the stack, and an empty range gives an empty stack. Markers are copied
    // as they come, without balancing them.
    for (uint32_t index = first; index < std::min(end, GetShaderCount()); ++index)
        copies->AppendShader(MakeLayer(*GetShader(index)));
    return copies;
}

// Adds the markers that an edit left without a partner. The steps are summed over the whole stack:
// begin, A gives 1 and gets an end at the back, while A, end, end gives -2 and gets two begins at
// the front.
void CUlGradingParamStorage::NormalizeLayers()
{
    int32_t balance = 0;
    for (const CUlShaderParamStorage& layer : GetShaders())
        balance += GetGroupStep(layer);
    for (; balance > 0; --balance)
        AppendShader(MakeLayer(ShaderName::kGroupEnd, "Untitled"));
    for (; balance < 0; ++balance)
        InsertShader(0, MakeLayer(ShaderName::kGroupBegin));

    // Linking again drops a mask that a layer was given while it was free.
    for (uint32_t index = 0; index < GetShaderCount(); ++index)
        if (GetShader(index)->IsLinked())
            EditShader(index)->SetLinked(index > 0);
}

bool CUlGradingParamStorage::IsHostColorGrading() const
{
    const CUlShaderParamStorage* first = GetShader(0);
    // An empty stack gives a null first layer, hence the test. The presence of the marker value
    // decides, not its content.
    return first && IsGroupBegin(*first) && first->FindValue(ValueName::kHostMarker);
}

CUlGradingParamStorage::Ref CUlGradingParamStorage::ExtractFirstGroup() const
{
    return IsHostColorGrading() ? ExtractShaders(0, GetFirstGroupEnd()) : nullptr;
}

void CUlGradingParamStorage::RemoveInternalValues()
{
    if (IsHostColorGrading())
        for (const auto& layer : MakeDataUnique().mLayers)
            layer->RemoveValues("__*");
}

bool CUlGradingParamStorage::IsInSelection(uint32_t index) const
{
    // The selected layer counts even when it is not marked. Any other index must be within the
    // stack.
    return index == GetSelectedLayer() || GetShader(index)->IsMarked();
}

/// For each layer, whether it is in the selection or in a group whose last layer is.
std::vector<bool> CUlGradingParamStorage::FindSelection(bool withLoneGroupBegins) const
{
    std::vector<bool> chosen(GetShaderCount());
    int32_t openGroups = 0;
    // Runs from the back because a group is chosen by its last layer. In begin, A, end, B with the
    // end selected, the end raises openGroups to 1, A is taken along, and the begin is taken and
    // lowers it to 0, so B alone stays out. The clamp keeps a begin that was chosen by itself from
    // making the count negative.
    for (uint32_t index = GetShaderCount(); index-- > 0;) {
        const CUlShaderParamStorage& layer = *GetShader(index);
        chosen[index] = openGroups > 0 ||
                        (IsInSelection(index) && (withLoneGroupBegins || !IsGroupBegin(layer)));
        if (chosen[index])
            openGroups = std::max(openGroups - GetGroupStep(layer), 0);
    }
    return chosen;
}

void CUlGradingParamStorage::RemoveSelection(uint32_t* indexToAdjust)
{
    // A begin marker that was picked without its end stays, so that the rest of its group does not
    // lose its opening.
    const std::vector<bool> chosen = FindSelection(false);
    // Going backwards keeps the indices in `chosen` valid while layers disappear. It also keeps
    // the adjusted index right: with 3 to adjust and layers 4 and 1 removed, 4 changes nothing and
    // 1 lowers it to 2.
    for (uint32_t index = GetShaderCount(); index-- > 0;) {
        if (!chosen[index])
            continue;
        RemoveShader(index);
        if (indexToAdjust && index < *indexToAdjust)
            --*indexToAdjust;
    }
    NormalizeLayers();
}

CUlGradingParamStorage::Ref CUlGradingParamStorage::ExtractSelection() const
{
    // Lone begin markers are taken here; NormalizeLayers then gives them an end. This also means
    // that the selected layer is among the copies, so its place can be carried over.
    const std::vector<bool> chosen = FindSelection(true);
    Ref copies = MakeSharedRef<CUlGradingParamStorage>();
    for (uint32_t index = 0; index < GetShaderCount(); ++index) {
        if (!chosen[index])
            continue;
        const uint32_t place = copies->AppendShader(MakeLayer(*GetShader(index)));
        if (index == GetSelectedLayer())
            copies->SetSelectedLayer(place);
    }
    copies->NormalizeLayers();
    return copies;
}

// Counts layers picked directly. Those that FindSelection adds because their group's end is picked
// are not included, so more layers may be removed or extracted than this says.
uint32_t CUlGradingParamStorage::CountSelection() const
{
    uint32_t count = 0;
    for (uint32_t index = 0; index < GetShaderCount(); ++index)
        count += IsInSelection(index);
    return count;
}

void CUlGradingParamStorage::ClearMarks() const
{
    for (const CUlShaderParamStorage& layer : GetShaders())
        layer.SetMarked(false);
}

void CUlGradingParamStorage::MarkLinkedGroups() const
{
    for (uint32_t index = 1; index < GetShaderCount(); ++index) {
        if (!IsInSelection(index))
            continue;
        // Walks back to the layer whose mask the run shares and marks each one on the way. With 2
        // and 3 linked and 3 selected, it marks 2 and then 1.
        for (uint32_t follower = index; follower > 0 && GetShader(follower)->IsLinked(); --follower)
            GetShader(follower - 1)->SetMarked(true);
        // Advancing the outer index as well skips the rest of the run, which needs no second walk
        // back.
        while (index + 1 < GetShaderCount() && GetShader(index + 1)->IsLinked())
            GetShader(++index)->SetMarked(true);
    }
}

} // namespace Kestrine
