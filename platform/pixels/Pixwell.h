// The image-conversion library: pixel formats, conversion between them, fills and scratch memory.
//
// A picture is given as the address of one of its outer rows and the distance to the next row,
// which may be negative. The library itself does not know which row is the top.
#pragma once

#include <cstddef>
#include <cstdint>

/// A set of the bit fields below.
using PWPixelFormat = uint32_t;

inline constexpr PWPixelFormat kPWYUV = 0x1; ///< video range; BT.601 unless kPW709 is set too
inline constexpr PWPixelFormat kPW709 = 0x2;
inline constexpr PWPixelFormat kPWAlphaMask = 0xC;
inline constexpr PWPixelFormat kPWAlpha = 0x4;
inline constexpr PWPixelFormat kPWOpaque = 0x8; ///< a fourth channel that is always at its maximum
inline constexpr PWPixelFormat kPWChromaMask = 0x30;
inline constexpr PWPixelFormat kPW422 = 0x10;
inline constexpr PWPixelFormat kPW420 = 0x30;
inline constexpr PWPixelFormat kPW10Bit = 0x40;
inline constexpr PWPixelFormat kPWFloat = 0xC0; ///< 0 to 1; U and V from -0.5 to 0.5
inline constexpr PWPixelFormat kPWChromaFirst = 0x800;
inline constexpr PWPixelFormat kPWAlphaFirst = 0x1000;
inline constexpr PWPixelFormat kPWRedFirst = 0x2000;
inline constexpr PWPixelFormat kPWPlanarFrame = 0x09000000;
inline constexpr PWPixelFormat kPWPlanarFields = 0x0A000000; ///< chroma rows alternate by field

// Channels are named in memory order. Each YUV format also exists with kPW709.
inline constexpr PWPixelFormat kPWFormat_Unknown = 0xFFFFFF00;
inline constexpr PWPixelFormat kPWFormat_BGRA_8u = kPWAlpha;
inline constexpr PWPixelFormat kPWFormat_BGRX_8u = kPWOpaque;
inline constexpr PWPixelFormat kPWFormat_ARGB_8u = kPWAlpha | kPWAlphaFirst;
inline constexpr PWPixelFormat kPWFormat_BGRA_32f = kPWAlpha | kPWFloat;
inline constexpr PWPixelFormat kPWFormat_BGRX_32f = kPWOpaque | kPWFloat;
/// The float format with red and blue exchanged, for a renderer that works in that order.
inline constexpr PWPixelFormat kPWFormat_RGBA_32f = kPWFormat_BGRA_32f | kPWRedFirst;
/// One native 32-bit word: red << 22 | green << 12 | blue << 2.
inline constexpr PWPixelFormat kPWFormat_RGB_10u = kPW10Bit;
inline constexpr PWPixelFormat kPWFormat_VUYA_8u = kPWYUV | kPWAlpha;
inline constexpr PWPixelFormat kPWFormat_VUYX_8u = kPWYUV | kPWOpaque;
inline constexpr PWPixelFormat kPWFormat_VUYA_32f = kPWYUV | kPWAlpha | kPWFloat;
inline constexpr PWPixelFormat kPWFormat_YUYV_8u = kPWYUV | kPW422;
inline constexpr PWPixelFormat kPWFormat_UYVY_8u = kPWYUV | kPW422 | kPWChromaFirst;
inline constexpr PWPixelFormat kPWFormat_V210_10u = kPWFormat_UYVY_8u | kPW10Bit;
inline constexpr PWPixelFormat kPWFormat_YUV420_Frame_8u = kPWYUV | kPW420 | kPWPlanarFrame;
inline constexpr PWPixelFormat kPWFormat_YUV420_Fields_8u = kPWYUV | kPW420 | kPWPlanarFields;

inline constexpr int32_t kPWHighQuality = 4;

/// Converts a picture between any two formats; between equal ones it copies. A planar picture lies
/// as PW_GetPlanarBuffers says, whatever its row bytes. False, with nothing written, for an unknown
/// format or rows too short for the width. Every quality gives the same result.
bool PW_Convert(const void* source, ptrdiff_t sourceRowBytes, PWPixelFormat sourceFormat,
                void* destination, ptrdiff_t destinationRowBytes, PWPixelFormat destinationFormat,
                int32_t width, int32_t height, int32_t quality);

/// As PW_Convert at its highest quality, with the same result, but over bands of rows that
/// convert at once on several threads. The two pictures must not overlap, as a band writes its
/// rows while another still reads. A failure may leave some rows written.
bool PW_ConvertInBands(const void* source, ptrdiff_t sourceRowBytes, PWPixelFormat sourceFormat,
                       void* destination, ptrdiff_t destinationRowBytes,
                       PWPixelFormat destinationFormat, int32_t width, int32_t height);

/// From three bytes R, G, B for each pixel; alpha becomes 255.
bool PW_ConvertRGB_444_8uToBGRA_4444_8u(const void* source, ptrdiff_t sourceRowBytes,
                                        void* destination, ptrdiff_t destinationRowBytes,
                                        int32_t width, int32_t height);

/// `colour` is 0xAARRGGBB. Of `flags` only the bits of kPWAlphaMask count: without any of them the
/// picture becomes opaque.
bool PW_FillWithColor(void* destination, ptrdiff_t rowBytes, int32_t width, int32_t height,
                      PWPixelFormat format, uint32_t colour, uint32_t flags);

/// The Y, U and V planes of a planar picture that begins at `address`.
bool PW_GetPlanarBuffers(void* address, PWPixelFormat format, int32_t width, int32_t height,
                         uint8_t* planes[3], ptrdiff_t strides[3]);

/// The bytes that the pixels of one row take, without padding; 0 for an unknown format.
size_t PW_GetUsedRowBytes(PWPixelFormat format, int32_t width);

/// The two ranges may overlap.
void PW_CopyMemory(void* destination, const void* source, size_t size);

/// Scratch memory aligned to 64 bytes, or null. Freed blocks are kept for a while, since asking the
/// system for a picture's worth of fresh pages costs more than most filters.
void* PW_AllocateTransientMemoryBlock(size_t size, void** block, void** token);
void PW_FreeTransientMemoryBlock(void* block, void* token);
