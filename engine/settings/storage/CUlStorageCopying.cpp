// Copying groups of values between stores and property lists.
#include "engine/settings/storage/CUlStorage.h"

#include "engine/settings/values/CUlPropertyList.h"

#include <vector>

namespace {

// Copies of the values below a path, each named `namePrefix` followed by the rest of its path.
// Working from copies lets a store be its own target.
std::vector<CUlValue> ValuesBelow(const CUlStorage& store, CUlString prefix,
                                  const CUlString& namePrefix)
{
    if (prefix.GetLastChar() != '.')
        prefix += ".";

    std::vector<CUlValue> values;
    for (uint32_t index = 0; index < store.GetValueCount(); ++index) {
        CUlString path = *store.GetValueNameAt(index);
        if (path.RemovePrefix(prefix, false))
            values.emplace_back(namePrefix + path, *store.GetValueAt(index));
    }
    return values;
}

} // namespace

bool CUlStorage::CopyValues(const CUlStorage& source, CUlStorage& target,
                            const CUlString& sourcePrefix, const CUlString& targetPrefix)
{
    const std::vector<CUlValue> values = ValuesBelow(source, sourcePrefix, targetPrefix + ".");
    for (const CUlValue& value : values)
        target.SetValue(value.GetName(), value);
    return !values.empty();
}

bool CUlStorage::CopyValuesToPropertyList(const CUlStorage& source, CUlPropertyList& target,
                                          const CUlString& sourcePrefix,
                                          const CUlString& namePrefix)
{
    const std::vector<CUlValue> values = ValuesBelow(source, sourcePrefix, namePrefix);
    for (const CUlValue& value : values)
        target.SetValue(value);
    return !values.empty();
}

void CUlStorage::SetValuesFromPropertyList(CUlStorage& target, const CUlPropertyList& source,
                                           const CUlString& pathPrefix, const CUlString& namePrefix)
{
    for (const CUlValue& value : source.GetValues(namePrefix))
        target.SetValue(pathPrefix + value.GetName().Mid(namePrefix.GetLength()), value);
}
