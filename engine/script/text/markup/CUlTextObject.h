// What marked-up text can hold besides characters: embedded objects, and areas that answer clicks.
#pragma once

#include "engine/foundation/containers/CUlDeque.h"
#include "engine/foundation/geometry/CUlRect.h"
#include "engine/foundation/text/CUlString.h"

#include <memory>

// Only declared here, which is why the destructor of the image object is defined in the source
// file.
class CUlSimpleFrameBuffer;

class CUlTextObject
{
public:
    // The renderer holds objects through pointers to this base, so deleting them depends on a
    // virtual destructor.
    virtual ~CUlTextObject() = default;

    virtual CUlString GetName() const = 0;
    virtual bool IsActive() const = 0;
    virtual void Activate() = 0;
    virtual uint32_t GetWidth() const = 0;
    virtual uint32_t GetHeight() const = 0;
    /// Position and clip are at display scale 1.
    virtual void Draw(CUlSimpleFrameBuffer& target, CUlPoint position, CUlRect clip) const = 0;
};

/// An image.
class CUlTextObjectSimpleFrameBuffer : public CUlTextObject
{
public:
    // The image must not be null, since the size methods and Draw use it unchecked. Unless owns is
    // true, it must also outlive this object.
    CUlTextObjectSimpleFrameBuffer(const CUlString& name, CUlSimpleFrameBuffer* image, bool owns);
    ~CUlTextObjectSimpleFrameBuffer() override;

    CUlString GetName() const override { return mName; }
    bool IsActive() const override { return false; }
    void Activate() override {}
    uint32_t GetWidth() const override;
    uint32_t GetHeight() const override;
    void Draw(CUlSimpleFrameBuffer& target, CUlPoint position, CUlRect clip) const override;

private:
    CUlString mName;
    // Used for all access, whether or not the image is owned.
    CUlSimpleFrameBuffer* mImage;
    // Null for a borrowed image; it only serves to delete an owned one.
    std::unique_ptr<CUlSimpleFrameBuffer> mOwnedImage;
};

// A base for clickable areas, deleted through this type by the container that holds them.
struct CUlActiveElement
{
    virtual ~CUlActiveElement() = default;

    CUlRect mRect;
};

class CUlActiveElementsContainer
{
public:
    // Ownership passes to the deque. Elements are appended, so where rectangles overlap the one
    // added first is found.
    void Add(std::unique_ptr<CUlActiveElement> element) { mElements.Append(element.release()); }
    void Clear() { mElements.DeleteAll(); }
    /// The first whose rectangle holds the point, or null.
    CUlActiveElement* FindAt(CUlPoint point) const;

private:
    CUlDeletingDeque<CUlActiveElement> mElements;
};
