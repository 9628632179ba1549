// What the files of the OpenCL back end share.
#pragma once

#include "platform/core/Trace.h"
#include "platform/gpu/Device.h"
#include "platform/gpu/OpenCL.h"

#include <array>
#include <csignal>

namespace HX {

extern vodurav::debug::TraceSite gTrace;

/// The status of an OpenCL call; a failure is traced.
KVL::Status Check(cl_int error, std::string_view call);

/// Puts the process's signal handlers back as they were. Drivers install their own while they start
/// and while they compile: PoCL's would swallow every integer division by zero, and LLVM's would
/// take crashes and interrupts away from the host. Only one guard lives at a time, so they must not
/// be nested.
class SignalHandlerGuard
{
public:
    SignalHandlerGuard();
    ~SignalHandlerGuard();

private:
    static constexpr int kStandardSignals = 32;

    std::lock_guard<std::mutex> mLock;
    std::array<struct sigaction, kStandardSignals> mActions{};
    stack_t mStack{};
};

/// Shared by a device, its stream and its memory managers, any of which may outlive the others.
struct OpenCLContext
{
    ~OpenCLContext();

    cl_device_id device = nullptr;
    OpenCLObject<cl_context> context;
    OpenCLObject<cl_command_queue> queue;

    std::atomic<uint64_t> programsBuilt = 0;
    std::atomic<uint64_t> imagesCreated = 0;
    std::atomic<uint64_t> buffersCreated = 0;
};

boost::shared_ptr<Stream> MakeOpenCLStream(std::shared_ptr<OpenCLContext> context);

/// `bufferFlags` are added to those of every buffer.
boost::shared_ptr<MemoryManager> MakeOpenCLMemory(std::shared_ptr<OpenCLContext> context,
                                                  cl_mem_flags bufferFlags, size_t poolBytes);

} // namespace HX
