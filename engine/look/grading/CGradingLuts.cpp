// The LUTs that a look carries.
#include "engine/look/grading/CGrading.h"

#include "engine/foundation/files/Paths.h"
#include "engine/look/grading/KnownLuts.h"
#include "engine/settings/global/CUlGlobalSettings.h"

#include <set>

namespace Kestrine {

CUl3DLUT* CGrading::FindLut(const CUlString& name) const
{
    for (CUl3DLUT* lut : mLuts)
        if (lut->GetName().Compare(name, CUlString::ECompare::Path) == 0)
            return lut;
    return nullptr;
}

void CGrading::DeleteLut(const CUl3DLUT* lut)
{
    // The list gives up the LUT here and the unique_ptr destroys it on return, so pointers to it
    // die with this call.
    const std::unique_ptr<CUl3DLUT> removed(mLuts.RemoveNode(mLuts.Find(lut)));
}

CUl3DLUT* CGrading::FindOrLoadLut(const CUlString& name)
{
    if (CUl3DLUT* lut = FindLut(name))
        return lut;
    CUlString path;
    CUlGlobalSettings::Instance().FindLUTFile(path, name);
    auto lut = std::make_unique<CUl3DLUT>();
    // A LUT already listed under the resolved path is copied, not renamed, since another layer may
    // still name it by that path.
    if (const CUl3DLUT* underItsPath = FindLut(path))
        *lut = *underItsPath;
    else if (!lut->LoadFromFile(path))
        return nullptr;
    // Under the layer's name for it, so that it is found where the file is not.
    if (lut->GetName() != name)
        lut->SetName(name);
    return mLuts.AddTail(lut.release())->item;
}

void CGrading::SyncLuts()
{
    // Begins with every LUT in the list and strikes off those that layers name. Deletion waits
    // until all keys have been walked, because a later key may use what an earlier one does not.
    std::set<const CUl3DLUT*> unused(mLuts.begin(), mLuts.end());
    for (uint32_t key = 0; key < mGrading->GetKeyCount(); ++key) {
        for (uint32_t index = 0; index < mGrading->GetKey(key).GetShaderCount(); ++index) {
            const CUlShaderParamStorage& layer = *mGrading->GetKey(key).GetShader(index);
            const CUlString name = layer.FindText(ValueName::kLut);
            if (!layer.IsShader(ShaderName::kLut) || name.IsEmpty())
                continue;
            const CUlString fileName = ExtractFileName(name);
            // A known LUT is not struck off, so a carried copy of it is deleted below, and a layer
            // that names it as "folder/a.cube" is changed to say "a.cube". For other names,
            // erasing a LUT just loaded, or the null of a failed load, changes nothing in the set.
            if (!IsKnownLutName(fileName))
                unused.erase(FindOrLoadLut(name));
            else if (fileName != name)
                mGrading->EditKey(key).EditShader(index)->UpdateText(ValueName::kLut, fileName);
        }
    }
    for (const CUl3DLUT* lut : unused)
        DeleteLut(lut);
}

} // namespace Kestrine
