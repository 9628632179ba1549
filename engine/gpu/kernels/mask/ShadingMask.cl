// Shape masks: the kernels that draw one into a buffer of one float per pixel, and those that lay a
// layer over the picture through it.
#include "UlGPGPUShaders.clh"

#include "MaskTriangles.clh"
#include "MaskSpans.clh"
#include "MaskBlends.clh"
