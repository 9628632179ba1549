#include "platform/core/Serialization.h"

#include "platform/core/Text.h"

#include <boost/make_shared.hpp>
#include <nlohmann/json.hpp>

namespace vodurav::serialization {
namespace {

using nlohmann::json;

template <class Scalar, class... Others>
json ScalarToJSON(const boost::any& node)
{
    if constexpr (sizeof...(Others) > 0) {
        if (node.type() != typeid(Scalar)) {
            return ScalarToJSON<Others...>(node);
        }
    }
    return boost::any_cast<Scalar>(node);
}

json ToJSON(const boost::any& node)
{
    if (const auto* object = boost::any_cast<Object>(&node)) {
        json result = json::object();
        for (const auto& [key, value] : *object) {
            result[key] = ToJSON(*value);
        }
        return result;
    }
    if (const auto* array = boost::any_cast<Array>(&node)) {
        json result = json::array();
        for (const auto& value : *array) {
            result.push_back(ToJSON(*value));
        }
        return result;
    }
    return ScalarToJSON<bool, int64_t, uint64_t, double, std::string>(node);
}

} // namespace

void AddToObject(Object& object, const std::string& key, boost::any value)
{
    object[key] = boost::make_shared<boost::any>(std::move(value));
}

void AppendToArray(Array& array, boost::any value)
{
    array.push_back(boost::make_shared<boost::any>(std::move(value)));
}

std::u16string GetJSONString(const boost::any& tree, int indent)
{
    constexpr int kOneLine = -1;
    return utility::UTF8to16(ToJSON(tree).dump(indent > 0 ? indent : kOneLine));
}

} // namespace vodurav::serialization
