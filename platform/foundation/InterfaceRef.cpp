/*
 * Supplies the fixed message of NullInterfaceException and defines its destructor out of line.
 */
#include "platform/foundation/InterfaceRef.h"

namespace KVL {

NullInterfaceException::NullInterfaceException() : std::logic_error("null interface dereferenced")
{}

NullInterfaceException::~NullInterfaceException() = default;

} // namespace KVL
