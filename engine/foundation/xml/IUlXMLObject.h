// Objects that write themselves as XML, and the factories that make them from it.
#pragma once

#include <cstdint>

class CUlString;
class CUlXMLFile;

class IUlXMLObject
{
public:
    virtual ~IUlXMLObject() = default;

    /// Appends the object's element, its own tags indented by `indent` blanks.
    virtual void WriteXML(CUlString& out, uint32_t indent) const = 0;
    /// An independent copy with one reference.
    virtual IUlXMLObject* Clone() const = 0;
    /// Drops one reference; the last one destroys the object.
    virtual void Release() = 0;
};

class IUlXMLObjectFactory
{
public:
    /// Reads the element on whose start tag the reader stands. Returns a new object with one
    /// reference, or null when the element describes none.
    virtual IUlXMLObject* CreateFromXML(CUlXMLFile& xml) = 0;

protected:
    ~IUlXMLObjectFactory() = default;
};
