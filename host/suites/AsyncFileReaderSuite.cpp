/*
 * Lets a plug-in read files asynchronously through plain functions: Open hands out a reader as a
 * handle, StartRead queues reads that report through a completion, and Close destroys the reader.
 */
#include "host/suites/HostServices.h"
#include "platform/foundation/AsyncFileReader.h"

#include <new>

struct AsyncFileHandle : KVL::AsyncFileReader
{};

namespace Solvane {
namespace {

SuiteResult Open(const HostString* path, int32_t, AsyncFileRef* file)
{
    auto reader = std::make_unique<AsyncFileHandle>();
    const KVL::Status status = reader->Open({path->units, path->length});
    *file = KVL::Failed(status) ? nullptr : reader.release();
    return status;
}

SuiteResult Close(AsyncFileRef file)
{
    delete file;
    return kSuiteOk;
}

SuiteResult StartRead(AsyncFileRef file, uint64_t offset, uint64_t size, void* buffer,
                      AsyncReadCompletion completion, void* context)
{
    if (!file || !completion) {
        return kSuiteBadArgument;
    }
    // Stays so when queuing throws, so both ways of running out of memory return the same code.
    KVL::Status queued = KVL::kOutOfMemory;
    try {
        queued =
            file->QueueReadRequest(offset, size, buffer, [=](KVL::Status status, size_t bytesRead) {
                completion(status, file, offset, size, bytesRead, buffer, context);
            });
    } catch (const std::bad_alloc&) {}
    return queued == KVL::kOutOfMemory ? kSuiteOutOfMemory : queued;
}

} // namespace

const AsyncFileReaderSuite kAsyncFileReaderSuite{Open, Close, StartRead};

} // namespace Solvane
