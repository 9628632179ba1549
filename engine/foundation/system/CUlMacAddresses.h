// The hardware addresses of the machine's network adapters, without the loopback.
#pragma once

#include "engine/foundation/text/CUlString.h"

#include <vector>

class CUlStorage;

class CUlMacAddresses
{
public:
    explicit CUlMacAddresses(const std::string& adaptersFolder = "/sys/class/net");
    virtual ~CUlMacAddresses() = default;

    uint32_t GetCount() const { return static_cast<uint32_t>(mAdapters.size()); }
    /// Like "02:42:AC:11:00:0B". Both are empty past the end.
    CUlString GetMacText(uint32_t index) const;
    CUlString GetDescription(uint32_t index) const;
    /// Returns the index of the new entry.
    uint32_t Add(const CUlString& macText, const CUlString& description = {});

    /// Sets "NetAdapter<i>.MAC" and "NetAdapter<i>.Description". Defined in engine/settings.
    void WriteToStorage(CUlStorage& storage) const;

private:
    struct SAdapter
    {
        CUlString macText;
        CUlString description;
    };

    std::vector<SAdapter> mAdapters;
};
