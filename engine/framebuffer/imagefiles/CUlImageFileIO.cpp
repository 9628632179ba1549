/*
 * Supplies the defaults of an image format: reading and writing are refused until a format
 * overrides them. WriteFile ties the overridable steps together: it asks CanWrite, lets Write
 * encode into memory, and passes the bytes on to replace the file's content.
 */
#include "engine/framebuffer/imagefiles/CUlImageFileIO.h"

#include "engine/foundation/files/ReplaceFileContent.h"

using Kestrine::CUlHeapBuffer;

bool CUlImageFileIO::CanRead(const CUlHeapBuffer&) const
{
    return false;
}

std::unique_ptr<CUlImageFileIO::Frame> CUlImageFileIO::Read(const CUlHeapBuffer&, const CUlStorage*,
                                                            const FrameBufferRenderKey&, bool) const
{
    return nullptr;
}

bool CUlImageFileIO::CanWrite(const CUlString&, const Frame&, const CUlStorage*) const
{
    return false;
}

bool CUlImageFileIO::CanWriteToSink(const CUlByteSink& sink, const Frame& frame,
                                    const CUlStorage* options) const
{
    return CanWrite(sink.GetName(), frame, options);
}

// The && chain fixes the order. The path is not touched until the whole frame has been encoded, so
// a failed Write costs only the buffer.
bool CUlImageFileIO::WriteFile(const CUlString& path, const Frame& frame,
                               const CUlStorage* options) const
{
    CUlHeapBuffer bytes;
    return CanWrite(path, frame, options) && Write(bytes, frame, options) &&
           ReplaceFileContent(path,
                              {reinterpret_cast<const char*>(bytes.GetData()), bytes.GetSize()});
}

bool CUlImageFileIO::Write(CUlByteSink&, const Frame&, const CUlStorage*) const
{
    return false;
}
