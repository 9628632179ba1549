// Shape masks: the kernels that draw one into a buffer of one float per pixel, and those that lay a
// layer over the picture through it.
#include "UlGPGPUShaders.cl"

#include "MaskTriangles.cl"
#include "MaskSpans.cl"
#include "MaskBlends.cl"
