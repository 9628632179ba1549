// Reads any bytes as a camera's LUT block. A look that comes of it must load.
#include "Src/native/look/CameraLook.h"
#include "engine/look/grading/CGrading.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CUlString look = ConvertCameraLook(std::span(data, size));
    if (!look.IsEmpty() && !Kestrine::CGrading::ReadLookXml(look.View())) {
        std::abort();
    }
    return 0;
}
