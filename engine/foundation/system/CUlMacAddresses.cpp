#include "engine/foundation/system/CUlMacAddresses.h"

#include "engine/foundation/system/KernelFiles.h"

namespace {

constexpr std::string_view kZeroAddress = "00:00:00:00:00:00";
constexpr std::string_view kLoopbackType = "772";

} // namespace

CUlMacAddresses::CUlMacAddresses(const std::string& adaptersFolder)
{
    for (const auto& adapter : ListKernelFolder(adaptersFolder)) {
        const std::string address = ReadKernelValue(adapter / "address");
        if (address.empty() || ReadKernelValue(adapter / "type") == kLoopbackType)
            continue;

        // Always six bytes, whatever the length of the adapter's address.
        CUlString text = address.substr(0, kZeroAddress.size());
        text += kZeroAddress.substr(text.GetLength());
        text.MakeUpper();
        Add(text, adapter.filename().native());
    }
}

CUlString CUlMacAddresses::GetMacText(uint32_t index) const
{
    return index < GetCount() ? mAdapters[index].macText : GetEmptyString();
}

CUlString CUlMacAddresses::GetDescription(uint32_t index) const
{
    return index < GetCount() ? mAdapters[index].description : GetEmptyString();
}

uint32_t CUlMacAddresses::Add(const CUlString& macText, const CUlString& description)
{
    mAdapters.push_back({macText, description});
    return GetCount() - 1;
}
