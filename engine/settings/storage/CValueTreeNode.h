// The element tree that a store's flat list of dotted paths becomes while it is being saved.
#pragma once

#include "engine/foundation/containers/CUlIndex.h"
#include "engine/foundation/text/CUlString.h"

#include <vector>

class CUlValue;
class IUlXMLObject;

/// Values and objects stay the store's. Names are compared without regard to case.
class CValueTreeNode
{
public:
    explicit CValueTreeNode(const CUlString& name) : mName(name) {}

    void InsertValue(const CUlString& path, const CUlValue* value);
    void InsertXMLObject(const CUlString& path, const IUlXMLObject* object);

    const CUlString& GetName() const { return mName; }
    const CUlValue* GetValue() const { return mValue; }
    const IUlXMLObject* GetXMLObject() const { return mObject; }
    /// In the order of their hashes or, sorted, of their names, with Item2 before Item10.
    std::vector<const CValueTreeNode*> GetChildren(bool sorted) const;

private:
    CValueTreeNode& MakeDescendant(CUlString path);

    CUlString mName;
    const CUlValue* mValue = nullptr;
    const IUlXMLObject* mObject = nullptr;
    CUlDeletingIndex<CValueTreeNode> mChildren;
};
