// How long a large ".cube" text takes from the disk to a table.
#include "bench/support/Compare.h"
#include "engine/foundation/files/NativePath.h"
#include "engine/look/lut/CUl3DLUT.h"
#include "tests/support/Scratch.h"

#include <OpenColorIO/OpenColorIO.h>

namespace OCIO = OCIO_NAMESPACE;

static std::string MakeCubeText(int size)
{
    std::string text = fmt::format("LUT_3D_SIZE {}\n", size);
    for (int i = 0; i < size * size * size; ++i) {
        const double r = i % size / (size - 1.0);
        const double g = i / size % size / (size - 1.0);
        const double b = i / size / size / (size - 1.0);
        text += fmt::format("{:.6f} {:.6f} {:.6f}\n", r * r, 0.9 * g + 0.1 * r, std::sqrt(b));
    }
    return text;
}

COMPARISON("Load a 65-point .cube", "OpenColorIO", 2.0)
{
    const Testing::ScratchFolder folder;
    const std::string path = folder / "large.cube";
    Testing::WriteFile(path, MakeCubeText(65));
    const auto config = OCIO::Config::CreateRaw()->createEditableCopy();
    // With this cache on, later rounds would get the finished processor back without building it.
    config->setProcessorCacheFlags(OCIO::PROCESSOR_CACHE_OFF);
    const auto file = OCIO::FileTransform::Create();
    file->setSrc(path.c_str());

    return Bench::Race(
        [&] {
            // A new table each round, so nothing is carried over from the last load.
            if (!Kestrine::CUl3DLUT().LoadFromFile(FromNativePath(path)))
                throw std::runtime_error("the cube did not load");
        },
        [&] {
            // OpenColorIO also keeps the contents of files it has read, so without this only the
            // first round would parse the text.
            OCIO::ClearAllCaches();
            config->getProcessor(file);
        });
}
