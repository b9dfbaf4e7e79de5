// Fence nodes as a level places them, and the fence in the order the engine keeps it.
#pragma once

#include <vector>

#include "../object/ObjectTestSupport.h"
#include "engine/world/GFenceNode.h"

inline GFenceNode* PlaceFenceNode(int index, float x, float y)
{
    FillData data;
    data.Int("Index", index).Float("Locator.Position.X", x).Float("Locator.Position.Y", y);
    return static_cast<GFenceNode*>(GObject::Create(GFenceNode::ClassId, HGOBJECT(0), data.Get()));
}

inline std::vector<GFenceNode*> FenceNodesInOrder()
{
    std::vector<GFenceNode*> out;
    for (GFenceNode* n = GFenceNode::GetNode(nullptr); n; n = GFenceNode::GetNode(n))
        out.push_back(n);
    return out;
}
