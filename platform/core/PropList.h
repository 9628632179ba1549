// Named values of mixed types, such as the parameters of a decoder.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace vodurav::proplist {

class PropList
{
public:
    using Value = std::variant<bool, int16_t, int32_t, double, std::string>;

    void SetValue(std::string_view key, Value value)
    {
        mValues[std::string(key)] = std::move(value);
    }

    /// Nothing when the key is absent or holds another type.
    template <class Type>
    std::optional<Type> GetValue(std::string_view key) const
    {
        const auto entry = mValues.find(key);
        const Type* value = entry != mValues.end() ? std::get_if<Type>(&entry->second) : nullptr;
        return value ? std::optional<Type>(*value) : std::nullopt;
    }

    bool IsEmpty() const { return mValues.empty(); }

private:
    std::map<std::string, Value, std::less<>> mValues;
};

} // namespace vodurav::proplist
