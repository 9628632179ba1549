// How the curve tables, 1024 texels wide, are addressed.
#pragma once

// All that this header leaves in a program's text: the constants are expanded where they are used.
#pragma deferred pragma once

// 4095/4096 and not 1023/1024: the read runs up to three quarters of a texel ahead of its entry.
// Existing looks were graded with this scale.
#define kCurveScale 0.999755859375f
#define kCurveOffset 0.00048828125f

// Tone curves are indexed by value^(1/2.2), which gives the shadows more entries.
#define kCurveEncodingExponent 0.454545454545f

// Normalised row coordinates.
#define kOnlyRow 0.5f
#define kFirstOfTwoRows 0.25f
#define kSecondOfTwoRows 0.75f
#define kFirstOfFourRows 0.125f
#define kFirstOfEightRows 0.0625f
