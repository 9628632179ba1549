// The one member of CUlMacAddresses that needs a settings store.
#include "engine/foundation/system/CUlMacAddresses.h"
#include "engine/settings/storage/CUlStorage.h"

void CUlMacAddresses::WriteToStorage(CUlStorage& storage) const
{
    for (uint32_t index = 0; index < GetCount(); ++index) {
        const CUlString adapter = "NetAdapter" + CUlString::FromUInt(index);
        storage.SetString(adapter + ".MAC", GetMacText(index));
        storage.SetString(adapter + ".Description", GetDescription(index));
    }
}
