/*
 * Builds a PICT file in memory by appending big-endian fields in the order in which a reader meets
 * them, then the pixel rows, then the end opcode. The pixels are computed from position, component
 * and `shade`, so equal arguments give equal bytes.
 */
#include "tests/support_movies/Pict.h"

#include <algorithm>
#include <cstdint>

namespace Testing {

std::string MakePict(int width, int height, bool withAlpha, int shade)
{
    std::string bytes(512, '\0');
    const auto put16 = [&](int value) {
        bytes += char(value >> 8);
        bytes += char(value);
    };
    const auto put32 = [&](uint32_t value) {
        put16(int(value >> 16));
        put16(int(value & 0xFFFF));
    };
    const auto putRect = [&] {
        // Top, left, bottom, right: the height comes before the width.
        for (const int edge : {0, 0, height, width})
            put16(edge);
    };
    constexpr uint32_t k72Dpi = 0x480000;
    const int components = withAlpha ? 4 : 3;
    put16(0);
    putRect();
    put16(0x0011); // version 2
    put16(0x02FF);
    put16(0x0C00); // header, extended
    put16(0xFFFE);
    put16(0);
    put32(k72Dpi);
    put32(k72Dpi);
    putRect();
    put32(0);
    put16(0x0001); // clip region: the picture
    // The region's size in bytes, counting these two: 2 + 8 for the rectangle.
    put16(10);
    putRect();
    put16(0x009A); // direct bits
    put32(0xFF);
    // The high bit marks a pixel map. A row counts four bytes a pixel even without alpha.
    put16((width * 4) | 0x8000);
    putRect();
    put16(0);      // version
    put16(4);      // packed, component by component
    put32(0);      // packed size
    put32(k72Dpi); // resolution
    put32(k72Dpi); //
    put16(16);     // direct colour
    put16(32);     // bits a pixel
    put16(components);
    put16(8); // bits a component
    put32(0); // plane bytes, colour table, reserved
    put32(0);
    put32(0);
    putRect(); // source
    putRect(); // destination
    put16(0);  // copy
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int component = 0; component < components; ++component) {
            for (int x = 0; x < width; x += 128) {
                const int run = std::min(128, width - x);
                // A PackBits header of n from 0 to 127 announces n + 1 literal bytes, hence the
                // limit of 128. A width of 300 gives runs of 128, 128 and 44.
                row += char(run - 1);
                for (int at = x; at < x + run; ++at)
                    row += char(at * 7 + y * 3 + component * 50 + (at * y) % 13 + shade);
            }
        }
        put16(int(row.size()));
        bytes += row;
    }
    // Opcodes of version 2 start at even offsets, and the packed rows may end at an odd one.
    if (bytes.size() % 2 != 0)
        bytes += '\0';
    put16(0x00FF); // end
    return bytes;
}

} // namespace Testing
