#include "engine/settings/storage/CValueTreeNode.h"

#include <algorithm>

void CValueTreeNode::InsertValue(const CUlString& path, const CUlValue* value)
{
    MakeDescendant(path).mValue = value;
}

void CValueTreeNode::InsertXMLObject(const CUlString& path, const IUlXMLObject* object)
{
    MakeDescendant(path).mObject = object;
}

// Spare dots are passed over: "A..B" and "A.B." both reach the node of "A.B".
CValueTreeNode& CValueTreeNode::MakeDescendant(CUlString path)
{
    CUlString component;
    path.ExtractToken(".", component);
    CValueTreeNode* child = mChildren.Find(component);
    if (!child)
        child = &mChildren.Adopt(component, std::make_unique<CValueTreeNode>(component));
    return path.IsEmpty() ? *child : child->MakeDescendant(std::move(path));
}

std::vector<const CValueTreeNode*> CValueTreeNode::GetChildren(bool sorted) const
{
    std::vector<const CValueTreeNode*> children;
    for (const auto& entry : mChildren)
        children.push_back(entry.item);

    // The numeric order is not transitive for every set of names, which std::sort can't bear.
    if (sorted)
        std::stable_sort(children.begin(), children.end(), [](const auto* a, const auto* b) {
            return a->mName.Compare(b->mName, CUlString::ECompare::IgnoreCase, true) < 0;
        });
    return children;
}
