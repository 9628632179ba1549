// Trees of boost::any, and their JSON text.
#pragma once

#include <boost/any.hpp>
#include <boost/shared_ptr.hpp>
#include <map>
#include <string>
#include <vector>

namespace vodurav::serialization {

/// A node holds an Object, an Array, bool, int64_t, uint64_t, double or UTF-8 std::string.
using Object = std::map<std::string, boost::shared_ptr<boost::any>>;
using Array = std::vector<boost::shared_ptr<boost::any>>;

void AddToObject(Object& object, const std::string& key, boost::any value);
void AppendToArray(Array& array, boost::any value);

/// An indent of 0 gives one line. Throws boost::bad_any_cast for a node of another type.
std::u16string GetJSONString(const boost::any& tree, int indent);

} // namespace vodurav::serialization
