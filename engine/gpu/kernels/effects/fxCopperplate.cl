// The picture as a height field under a fixed light, with a specular highlight.
#include "UlGPGPUShaders.cl"

#define lightVector RGB(0.0f, 0.0f, 1.0f)
#define eyeVector RGB(0.35777f, 0.2683f, 0.8944f)

SHADER_KERNEL(fxCopperplate, INPUTS(),
              PARAMETERS(exponent, ambient, diffuse, specular, embossLevel))
{
    const float slopeX = Dot3(SOURCE_AT(1, 0), embossLevel) - Dot3(SOURCE_AT(-1, 0), embossLevel);
    const float slopeY = Dot3(SOURCE_AT(0, 1), embossLevel) - Dot3(SOURCE_AT(0, -1), embossLevel);
    float4 normal = RGB(-slopeX, -slopeY, 1.0f);
    normal *= rsqrtf(Dot3(normal, normal));
    const float4 reflected = 2.0f * Dot3(normal, lightVector) * normal - lightVector;
    const float highlight = POWs_(saturate(Dot3(eyeVector, reflected)), exponent.x);

    // Ambient light scales the diffuse term and adds nothing of its own.
    const float4 c = SOURCE;
    const float4 lit = diffuse * Dot3(c, embossLevel);
    return WithAlpha(highlight * specular + (lit * ambient + lit), c.w);
}
