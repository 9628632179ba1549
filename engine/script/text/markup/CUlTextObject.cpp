/*
 * Lets an image buffer stand in text as an embedded object, and finds the active element under a
 * point.
 */
#include "engine/script/text/markup/CUlTextObject.h"

#include "engine/framebuffer/simple/CUlSimpleFrameBuffer.h"

CUlTextObjectSimpleFrameBuffer::CUlTextObjectSimpleFrameBuffer(const CUlString& name,
                                                               CUlSimpleFrameBuffer* image,
                                                               bool owns)
    : mName(name), mImage(image), mOwnedImage(owns ? image : nullptr)
{}

// Defined here, where the image type is complete, as the unique_ptr member needs to delete it.
CUlTextObjectSimpleFrameBuffer::~CUlTextObjectSimpleFrameBuffer() = default;

uint32_t CUlTextObjectSimpleFrameBuffer::GetWidth() const
{
    return mImage->GetWidth();
}

uint32_t CUlTextObjectSimpleFrameBuffer::GetHeight() const
{
    return mImage->GetHeight();
}

void CUlTextObjectSimpleFrameBuffer::Draw(CUlSimpleFrameBuffer& target, CUlPoint position,
                                          CUlRect clip) const
{
    // Position and clip arrive at scale 1, so (10, 5) becomes (20, 10) on a high-resolution
    // target.
    if (target.IsHighResolution()) {
        position = {SaturateToInt32(position.x * 2LL), SaturateToInt32(position.y * 2LL)};
        clip.Upscale(true);
    }
    target.Blit(*mImage, mImage->GetExtent(), position, &clip, true);
}

CUlActiveElement* CUlActiveElementsContainer::FindAt(CUlPoint point) const
{
    for (CUlActiveElement* element : mElements) {
        const CUlRect& rect = element->mRect;
        // Right and bottom edges are outside, so a point on the border of two adjoining rectangles
        // belongs to just one of them.
        if (point.x >= rect.left && point.x < rect.right && point.y >= rect.top &&
            point.y < rect.bottom)
            return element;
    }
    return nullptr;
}
