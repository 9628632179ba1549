// The base of the still-image formats: each names itself, recognises and reads its files from
// memory, and writes frames to a byte sink. Options may be null.
#pragma once

#include "engine/foundation/files/CUlHeapBuffer.h"
#include "engine/framebuffer/complex/CUlComplexFrameBuffer.h"
#include "engine/framebuffer/format/FrameBufferRenderKey.h"

class CUlStorage;

class CUlImageFileIO
{
public:
    using Frame = Kestrine::CUlComplexFrameBuffer;

    virtual ~CUlImageFileIO() = default;

    virtual CUlString GetFormatName() const = 0;
    /// With its dot.
    virtual CUlString GetExtension() const = 0;
    virtual uint64_t GetExtraValue() const { return 0; }

    /// `source` holds the whole file.
    virtual bool CanRead(const Kestrine::CUlHeapBuffer& source) const;
    /// The key decides the precision. The channels come red first, unless their order is kept.
    virtual std::unique_ptr<Frame> Read(const Kestrine::CUlHeapBuffer& source,
                                        const CUlStorage* options, const FrameBufferRenderKey& key,
                                        bool keepChannelOrder) const;

    virtual bool CanWrite(const CUlString& path, const Frame& frame,
                          const CUlStorage* options) const;
    virtual bool CanWriteToSink(const CUlByteSink& sink, const Frame& frame,
                                const CUlStorage* options) const;
    /// A failure leaves the path as it was.
    virtual bool WriteFile(const CUlString& path, const Frame& frame,
                           const CUlStorage* options) const;
    /// Describes the dialog that sets the options.
    virtual CUlString GetOptionsMarkup() const { return {}; }
    virtual bool Write(CUlByteSink& sink, const Frame& frame, const CUlStorage* options) const;
};
