/*
 * Each memory kernel is run on noise and compared, byte by byte, with a simple formula for the
 * expected output. Check does this for the copying, filling, reversing and swapping kernels, while
 * the float blend has its own exact comparison. Kernels that work in place are wrapped in a lambda
 * that first copies the source into the row.
 */
#include "engine/foundation/memory/MemoryKernels.h"

#include "tests/support/EveryBuild.h"

namespace {

using Bytes = std::vector<uint8_t>;
using MemoryKernel = Testing::EveryBuild;

// Zero, odd and just-over-a-power-of-two counts leave remainders for the code after a vector loop.
constexpr size_t kCounts[] = {0, 1, 3, 8, 17, 33, 64, 251};
// Bytes by which the destination is shifted; the source is not shifted.
constexpr size_t kOffsets[] = {0, 3, 4, 16};

Bytes Noise(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    Bytes bytes(size);
    std::generate(bytes.begin(), bytes.end(), [&] { return uint8_t(random()); });
    return bytes;
}

/// Byte i of the `size` bytes that `run` writes must be expected(source, count, i), and the bytes
/// around them must stay. The source has its exact size, so that ASan sees an over-read.
template <class Run, class Expected>
void Check(const char* name, size_t sourceUnit, size_t destinationUnit, Run run, Expected expected)
{
    for (const size_t count : kCounts) {
        for (const size_t offset : kOffsets) {
            const Bytes source = Noise(count * sourceUnit, 1);
            // Other noise than the source, so an unwritten byte is unlikely to pass for a right
            // one. The offset and the 64 extra bytes are the margins in which a stray write shows.
            Bytes got = Noise(offset + count * destinationUnit + 64, 2);
            Bytes wanted = got;
            for (size_t i = 0; i < count * destinationUnit; ++i)
                wanted[offset + i] = expected(source, count, i);
            run(got.data() + offset, source.data(), count);
            ASSERT_EQ(got, wanted) << name << ": " << count << " at offset " << offset;
        }
    }
}

TEST_P(MemoryKernel, CopiesFillsAndDoublesAtAnyCountAndAlignment)
{
    const auto& kernels = ExpectBuild(Kestrine::MemoryKernels());
    Check("copy", 1, 1, kernels.CopyMemoryBlock, [](auto& in, size_t, size_t i) { return in[i]; });
    // There is no source, hence unit 0. The value is stored low byte first, as 1, 2, 3, 4.
    Check(
        "fill", 0, 4,
        [&](void* to, const void*, size_t n) { kernels.FillMemory32(to, 0x04030201, n); },
        [](auto&, size_t, size_t i) { return i % 4 + 1; });
    Check(
        "pattern", 48, 96,
        [&](void* to, const void* in, size_t n) {
            // At count 0 the source is empty and has no 48 byte pattern to read. Otherwise the
            // count is in units of 96 bytes, two patterns each.
            if (n > 0)
                kernels.FillPattern48(to, in, n);
        },
        [](auto& in, size_t, size_t i) { return in[i % 48]; });
    // The length passed is in bytes, 4 for each pixel. Output byte 13 lies in the second group of
    // 8 and comes from source byte 4 + 1 = 5.
    Check(
        "double", 4, 8,
        [&](void* to, const void* in, size_t n) { kernels.DoublePixels32(to, in, 4 * n); },
        [](auto& in, size_t, size_t i) { return in[i / 8 * 4 + i % 4]; });

    for (const size_t count : kCounts) {
        // One guard value of 7 lies on each side; their sum stays 14 only if the fill keeps to its
        // range.
        std::vector<uint32_t> values(count + 2, 7);
        Kestrine::FillUInt32(values.data() + 1, 0x04030201, count);
        EXPECT_EQ(std::count(values.begin(), values.end(), 0x04030201u), count);
        EXPECT_EQ(values.front() + values.back(), 14u) << count;
    }
}

TEST_P(MemoryKernel, ReversesElementsAndBytes)
{
    const auto& kernels = ExpectBuild(Kestrine::MemoryKernels());
    ExpectBuild(Kestrine::MemoryKernels(Kestrine::FeatureSet::B));
    // Element size in bytes, with the kernel that reverses elements of that size.
    const std::pair<size_t, void (*)(void*, size_t)> reversals[] = {{16, kernels.ReverseRow},
                                                                    {1, kernels.ReverseRow8},
                                                                    {2, kernels.ReverseRow16},
                                                                    {4, kernels.ReverseRow32},
                                                                    {8, kernels.ReverseRow64}};
    for (const auto& reversal : reversals) {
        const size_t size = reversal.first;
        // The order of elements turns round but the bytes within each stay in order: with three
        // elements of 4 bytes, output byte 1 comes from source byte 2 * 4 + 1 = 9.
        Check(
            "reverse", size, size,
            [&](uint8_t* row, const uint8_t* in, size_t n) {
                std::copy_n(in, n * size, row);
                reversal.second(row, n);
            },
            [&](auto& in, size_t n, size_t i) { return in[(n - 1 - i / size) * size + i % size]; });
    }
    Check("swap 16", 2, 2, Kestrine::SwapBytes16,
          [](auto& in, size_t, size_t i) { return in[i ^ 1]; });
    // Source and destination are the same row. XOR with 3 exchanges bytes 0 and 3, and 1 and 2, of
    // each element.
    Check(
        "swap 32 in place", 4, 4,
        [](uint8_t* row, const uint8_t* in, size_t n) {
            std::copy_n(in, n * 4, row);
            Kestrine::SwapBytes32(row, row, n);
        },
        [](auto& in, size_t, size_t i) { return in[i ^ 3]; });
}

TEST_P(MemoryKernel, BlendsRowsWithoutFusing)
{
    // A length of 37 is no multiple of a vector width, so the tail is blended too.
    std::vector<float> row(37), other(37), wanted(37);
    for (size_t i = 0; i < row.size(); ++i) {
        row[i] = std::sin(float(i));
        other[i] = 3 * std::cos(float(i));
        // Worked out before the kernel overwrites the row. The product is rounded before the sum;
        // a fused multiply-add rounds once and could differ in the last bit, which the exact
        // comparison would catch.
        wanted[i] = row[i] + (other[i] - row[i]) * 0.3f;
    }
    ExpectBuild(Kestrine::MemoryKernels()).LerpFloatRow(row.data(), other.data(), row.size(), 0.3f);
    EXPECT_EQ(row, wanted);
}

IN_EVERY_BUILD(MemoryKernel);

} // namespace
