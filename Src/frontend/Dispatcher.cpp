/*
 * Carries a host call from its selector to a handler, with the file's instance attached. The
 * selector's row says where in the call the instance pointer lies and whether the instance is
 * needed, created or destroyed. DispatchRow loads the pointer, applies the row's rule and turns
 * exceptions into result codes. A new instance belongs to this code until it is stored in the
 * slot, and a closing one is taken back before its handler runs.
 */
#include "Src/frontend/Dispatcher.h"

#include "Src/frontend/Tovaline.h"
#include "platform/foundation/Alert.h"

#include <cstring>
#include <fmt/core.h>
#include <new>
#include <typeinfo>

namespace {

// Separate flags, so an alert about one kind of failure does not silence the first alert about
// another.
std::atomic<bool> gStandardExceptionAlerted = false;
std::atomic<bool> gUnknownExceptionAlerted = false;
std::atomic<bool> gCreationAlerted = false;

/// The private-data slot of a call. In a packed record it has no alignment.
class InstanceSlot
{
public:
    // For SecondParameter the parameter is itself the instance pointer, so the slot points into
    // `call`, which must outlive it. A null record leaves no slot.
    InstanceSlot(const InstanceLocation& location, SelectorCall& call)
    {
        using Carrier = InstanceLocation::Carrier;
        void* record = location.carrier == Carrier::FirstRecord    ? call.param1
                       : location.carrier == Carrier::SecondRecord ? call.param2
                                                                   : nullptr;
        if (record) {
            mAddress = static_cast<char*>(record) + location.offset;
        } else if (location.carrier == Carrier::SecondParameter) {
            mAddress = &call.param2;
        }
    }

    bool Exists() const { return mAddress != nullptr; }

    Tovaline* Load() const
    {
        void* instance = nullptr;
        if (mAddress) {
            std::memcpy(&instance, mAddress, sizeof instance);
        }
        return static_cast<Tovaline*>(instance);
    }

    /// The host owns the instance from here until it closes the file.
    void Store(std::unique_ptr<Tovaline> instance) const
    {
        // Needs an existing slot; CallWithNewInstance makes an instance only where there is one.
        const void* address = instance.release();
        std::memcpy(mAddress, &address, sizeof address);
    }

private:
    void* mAddress = nullptr;
};

ImportResult CallHandler(const SelectorRow& row, const SelectorCall& call)
{
    return row.handler ? row.handler(call) : ImportResult::Unsupported;
}

ImportResult CallWithNewInstance(const SelectorRow& row, SelectorCall call,
                                 const InstanceSlot& slot)
{
    // An instance reaches the host's suites through its record, for as long as it lives.
    if (slot.Exists() && !call.hostParams) {
        return ImportResult::NoHostParams;
    }
    std::unique_ptr<Tovaline> instance =
        slot.Exists() ? CreateImportModule(call.hostParams) : nullptr;
    if (!instance) {
        return ImportResult::InternalError;
    }
    // Only this copy of the call learns of the instance. If the handler throws, the instance is
    // destroyed and the host's slot stays unwritten.
    call.instance = instance.get();
    const ImportResult result = CallHandler(row, call);
    // Created keeps the instance even when the handler fails, while CreatedIfOk lets it be
    // destroyed on return unless the answer is Ok.
    if (row.rule == InstanceRule::Created || result == ImportResult::Ok) {
        slot.Store(std::move(instance));
    }
    return result;
}

bool CreatesInstance(const SelectorRow& row)
{
    return row.rule == InstanceRule::Created || row.rule == InstanceRule::CreatedIfOk;
}

ImportResult ApplyRule(const SelectorRow& row, const SelectorCall& call, const InstanceSlot& slot)
{
    if (row.rule == InstanceRule::DestroyedAfter) {
        // Ownership is taken before the handler runs, so the instance is deleted whether the
        // handler returns or throws.
        const std::unique_ptr<Tovaline> closing(call.instance);
        return closing ? CallHandler(row, call) : ImportResult::Unsupported;
    }
    // An instance that is already there is used even under the creating rules; it is not replaced.
    if (call.instance || row.rule == InstanceRule::Unused) {
        return CallHandler(row, call);
    }
    return CreatesInstance(row) ? CallWithNewInstance(row, call, slot) : ImportResult::OtherError;
}

/// `error` is null for an exception that is not a standard one.
bool AlertAsksToRethrow(const SelectorRow& row, const SelectorCall& call,
                        const std::exception* error)
{
    std::atomic<bool>& alerted = error ? gStandardExceptionAlerted : gUnknownExceptionAlerted;
    if (alerted) {
        return false;
    }
    // Unwinding may already have deleted the instance, so only its address is used, never its
    // contents. The cast keeps the low 32 bits: 0x7f1200345678 is shown as 0x345678.
    const auto context =
        uint32_t(CreatesInstance(row) ? 0 : reinterpret_cast<uintptr_t>(call.instance));
    const std::string text = fmt::format(
        "plugin.SvImportModule  importmod:0x{:x} Threw an {}EXCEPTION during  selector:{}{}{}\n",
        context, error ? "" : "unknown ", int32_t(call.selector), error ? ". what() returned " : "",
        error ? error->what() : "");
    return KVL::ThrowAfterUnhandledExceptionAlert(text, alerted);
}

} // namespace

ImportResult DispatchSelector(const KVL::Module* module, Selector selector, HostParams* hostParams,
                              void* param1, void* param2)
{
    const SelectorRow* row = FindSelectorRow(selector);
    return row ? DispatchRow(*row, {module, selector, hostParams, param1, param2})
               : ImportResult::Unsupported;
}

ImportResult DispatchRow(const SelectorRow& row, SelectorCall call)
{
    // Built on this function's own copy of the call, which lives as long as the slot.
    const InstanceSlot slot(row.location, call);
    call.instance = slot.Load();
    try {
        return ApplyRule(row, call, slot);
    } catch (const std::bad_alloc&) {
        // No fault of the plug-in's, which the host may free memory for and ask again.
        return ImportResult::OutOfMemory;
    } catch (const std::exception& error) {
        if (AlertAsksToRethrow(row, call, &error)) {
            // A bare throw passes on the original exception with its type intact.
            throw;
        }
    } catch (...) {
        if (AlertAsksToRethrow(row, call, nullptr)) {
            throw;
        }
    }
    return ImportResult::Unsupported;
}

std::unique_ptr<Tovaline> CreateImportModule(HostParams* hostParams)
{
    try {
        auto instance = std::make_unique<Tovaline>();
        instance->SetHostParams(hostParams);
        return instance;
    } catch (const std::bad_alloc&) {
        // Left to DispatchRow, which answers OutOfMemory without an alert. Exceptions that are not
        // standard ones pass through to it as well.
        throw;
    } catch (const std::exception& error) {
        if (gCreationAlerted) {
            // A null result becomes InternalError in CallWithNewInstance.
            return nullptr;
        }
        const std::string text = fmt::format("<plugin.SvImportModule> An exception occured "
                                             "creating ImportModule {} what() returned {}\n",
                                             typeid(Tovaline).name(), error.what());
        if (KVL::ThrowAfterUnhandledExceptionAlert(text, gCreationAlerted)) {
            throw;
        }
        return nullptr;
    }
}
