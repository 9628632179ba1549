// The object through which the host asks for frames ahead of time, with selectors of its own.
#pragma once

#include "platform/abi/MediaRecords.h"

#include <memory>

class QTNativeReader;
class ImportFileInstance;

namespace Importer {

class AsyncImporter
{
public:
    virtual ~AsyncImporter() = default;

    virtual ImportResult InitiateAsyncRead(const SourceVideoRecord&) { return kDeclined; }
    virtual ImportResult CancelAsyncRead(const SourceVideoRecord&) { return kDeclined; }
    virtual ImportResult OnSelector5(const SourceVideoRecord&) { return kDeclined; }
    virtual ImportResult Flush() { return kDeclined; }
    /// Moves the record's time to a frame nearby that is cheaper to decode.
    virtual ImportResult AliasFrameRequest(AliasFrameRecord&) { return kDeclined; }
    virtual ImportResult GetFrame(const SourceVideoRecord&) { return ImportResult::Unsupported; }

private:
    static constexpr ImportResult kDeclined = ImportResult::Declined;
};

} // namespace Importer

/// Shares the file's reader, and so may outlive the file's instance. Unbound, it answers Failed.
class AsyncTovaline final : public Importer::AsyncImporter
{
public:
    ~AsyncTovaline() override;

    void Bind(std::shared_ptr<QTNativeReader> reader);
    /// For a file whose video the movie client serves.
    void Bind(std::shared_ptr<ImportFileInstance> client);

    ImportResult InitiateAsyncRead(const SourceVideoRecord& request) override;
    ImportResult CancelAsyncRead(const SourceVideoRecord& request) override;
    ImportResult Flush() override;
    ImportResult AliasFrameRequest(AliasFrameRecord& record) override;
    ImportResult GetFrame(const SourceVideoRecord& request) override;

private:
    std::shared_ptr<QTNativeReader> mReader;
    std::shared_ptr<ImportFileInstance> mClient;
};

/// The importer object in the records is an Importer::AsyncImporter. An exception answers Failed.
ImportResult AsyncImporterEntry(AsyncSelector selector, void* param);
