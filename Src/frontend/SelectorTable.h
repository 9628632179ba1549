// For each selector: where the file's instance travels, whether it is needed, and who answers.
#pragma once

#include "platform/abi/HostParams.h"
#include "platform/abi/Selectors.h"

namespace KVL {
class Module;
}
class Tovaline;

/// One call of the host, as a handler sees it.
struct SelectorCall
{
    const KVL::Module* module;
    Selector selector;
    HostParams* hostParams;
    void* param1;
    void* param2;
    Tovaline* instance = nullptr;

    template <class Record>
    Record* First() const
    {
        return static_cast<Record*>(param1);
    }

    template <class Record>
    Record* Second() const
    {
        return static_cast<Record*>(param2);
    }

    /// For selectors whose first parameter is a number.
    int32_t Index() const { return int32_t(reinterpret_cast<uintptr_t>(param1)); }
};

struct InstanceLocation
{
    enum class Carrier
    {
        None,
        FirstRecord,
        SecondRecord,
        SecondParameter
    };

    Carrier carrier = Carrier::None;
    size_t offset = 0; ///< Of the private-data slot in the record.
};

enum class InstanceRule
{
    Unused,
    Required,       ///< Without one the answer is OtherError.
    Created,        ///< One is made for an empty slot, and stays whatever the handler answers.
    CreatedIfOk,    ///< One is made for an empty slot, and stays only when the handler answers Ok.
    DestroyedAfter, ///< Without one the answer is Unsupported.
};

struct SelectorRow
{
    Selector selector;
    InstanceLocation location;
    InstanceRule rule;
    /// Null answers Unsupported.
    ImportResult (*handler)(const SelectorCall& call) = nullptr;
};

/// Null for a selector that is unsupported whatever comes with it.
const SelectorRow* FindSelectorRow(Selector selector);
