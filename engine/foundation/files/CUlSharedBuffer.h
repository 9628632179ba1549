// A heap buffer with a reference count, which starts at 1. Frame buffers share their planes so.
#pragma once

#include "engine/foundation/files/CUlHeapBuffer.h"
#include "engine/foundation/object/CUlSharedObject.h"

namespace Kestrine {

class CUlSharedBuffer : public CUlHeapBuffer, public CUlSharedObject
{
public:
    using CUlHeapBuffer::CUlHeapBuffer;
};

} // namespace Kestrine
