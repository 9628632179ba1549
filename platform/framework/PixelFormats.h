// Between the host's pixel formats and the framework's.
#pragma once

#include "platform/mediatypes/PixelFormat.h"

namespace TV {

constexpr zelmediatypes::PixelFormat SDKToBEPixelFormat(SvPixelFormat format)
{
    // The host's number becomes the name unchanged, and only the properties are looked up from it,
    // which is what lets BEToSDKPixelFormat go back without a table.
    return {uint32_t(format), zelmediatypes::LookupPropertiesForName(uint32_t(format))};
}

constexpr SvPixelFormat BEToSDKPixelFormat(zelmediatypes::PixelFormat format)
{
    // The properties are dropped. Braces make the compiler refuse a conversion that could narrow
    // the name.
    return SvPixelFormat{format.GetName()};
}

// Being constexpr, these carry their properties without a lookup at run time, and each source that
// includes the header has its own copy, so the linker sees no duplicates.
constexpr auto kPixelFormat_BGRA_4444_8u = SDKToBEPixelFormat(SvPixelFormat::BGRA_4444_8u);
constexpr auto kPixelFormat_BGRX_4444_8u = SDKToBEPixelFormat(SvPixelFormat::BGRX_4444_8u);
constexpr auto kPixelFormat_BGRA_4444_16u = SDKToBEPixelFormat(SvPixelFormat::BGRA_4444_16u);
constexpr auto kPixelFormat_BGRA_4444_32f = SDKToBEPixelFormat(SvPixelFormat::BGRA_4444_32f);
constexpr auto kPixelFormat_BGRP_4444_32f_Linear =
    SDKToBEPixelFormat(SvPixelFormat::BGRP_4444_32f_Linear);
constexpr auto kPixelFormat_RGB_444_10u = SDKToBEPixelFormat(SvPixelFormat::RGB_444_10u);
constexpr auto kPixelFormat_VUYA_4444_8u_709 = SDKToBEPixelFormat(SvPixelFormat::VUYA_4444_8u_709);
constexpr auto kPixelFormat_VUYA_4444_32f_709 =
    SDKToBEPixelFormat(SvPixelFormat::VUYA_4444_32f_709);
constexpr auto kPixelFormat_UYVY_422_8u_709 = SDKToBEPixelFormat(SvPixelFormat::UYVY_422_8u_709);
constexpr auto kPixelFormat_V210_422_10u_709 = SDKToBEPixelFormat(SvPixelFormat::V210_422_10u_709);

} // namespace TV
