// What the two basic corrections share.
#pragma once

#include "Correction.cl"

// Branch flags.
enum { kHdr, kWhiteBalance, kExposure, kTone, kSaturationBoost, kSaturationReduction, kSpecular };
