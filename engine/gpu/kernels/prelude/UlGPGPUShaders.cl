// The prelude that every program starts with, directly or through a header of shared/.
#pragma once

#include "Pixels.cl"
#include "UlShaderLUTConstants.cl"
#include "ShaderFrame.cl"
#include "ShaderOperations.cl"
#include "ShaderInstructions.cl"
