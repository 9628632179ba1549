// One entry of a program's stack: an operand that entries share, or a placeholder, and the
// one-operand operators deferred on it until its picture is needed.
#pragma once

#include "engine/foundation/object/CUlSharedObject.h"

#include <vector>

namespace Kestrine {

/// `Operand` is a CUlSharedObject with `MayChangeInPlace()`: whether its own frame, if no other
/// entry shared it, could be written.
template <class Operand, class Operator>
struct CUlOperandInstance
{
    struct CDeferredOperator
    {
        Operator* op;
        double amount;
    };

    CUlSharedRef<Operand> operand; ///< null for a placeholder
    std::vector<CDeferredOperator> deferred;

    /// Not shared with another entry, nor the provider's: its frame may change in place.
    bool IsExclusive() const
    {
        return operand && operand->GetRefCount() <= 1 && operand->MayChangeInPlace();
    }
};

} // namespace Kestrine
