// Windows bitmaps; docs/formats.md says which.
#pragma once

#include "engine/framebuffer/imagefiles/CUlImageFileIO.h"

class CUlBMPFileIO : public CUlImageFileIO
{
public:
    CUlString GetFormatName() const override { return "Windows Bitmap"; }
    CUlString GetExtension() const override { return ".bmp"; }

    bool CanRead(const Kestrine::CUlHeapBuffer& source) const override;
    /// Always RGBA.
    std::unique_ptr<Frame> Read(const Kestrine::CUlHeapBuffer& source, const CUlStorage* options,
                                const FrameBufferRenderKey& key,
                                bool keepChannelOrder) const override;

    bool CanWrite(const CUlString&, const Frame&, const CUlStorage*) const override { return true; }
    CUlString GetOptionsMarkup() const override;
    /// 32 bits for a frame with alpha unless the option "StripAlpha" is set, else 24.
    bool Write(CUlByteSink& sink, const Frame& frame, const CUlStorage* options) const override;
};
