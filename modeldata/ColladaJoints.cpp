// COLLADA import: the node trees of the visual scenes become the bone tree.

#include "modeldata/ColladaText.h"
#include "modeldata/ModelData.h"

#include <memory>
#include <vector>

using namespace collada;

namespace
{
// What one node gives its bone, read and checked before any bone is touched.
struct NodeFields
{
    std::wstring sid;
    bool hasSid = false;
    std::wstring id;
    std::wstring type;
    bool hasType = false;
    bool hasMatrix = false;
    float matrix[16] = {};
};

bool ReadNodeFields(const CXmlNode& node, NodeFields& fields)
{
    CXmlNode matrix;
    if (!OptionalAttribute(node, L"sid", fields.sid, fields.hasSid) ||
        !RequiredAttribute(node, L"id", fields.id) ||
        !OptionalAttribute(node, L"type", fields.type, fields.hasType) ||
        !OptionalFirst(node, L"matrix[@sid='transform']", matrix))
    {
        return false;
    }
    if (matrix.IsNull())
    {
        return true;
    }
    std::wstring text;
    bool tooLong = false;
    if (!Text(matrix, text))
    {
        return false;
    }
    std::string bytes = Narrow(text, kMaxText, &tooLong);
    if (tooLong)
    {
        return false;
    }
    if (!bytes.empty())
    {
        fields.hasMatrix = true;
        MatrixFrom(ReadFloats(bytes, 16), 0, fields.matrix);
    }
    return true;
}

void ApplyNodeFields(const NodeFields& fields, CBoneData& bone)
{
    CopyText(bone.id, fields.id.c_str());
    if (fields.hasType)
    {
        bone.type = fields.type == L"NODE" ? 1 : fields.type == L"JOINT" ? 2 : 0;
    }
    if (fields.hasMatrix)
    {
        for (int k = 0; k < 16; ++k)
        {
            bone.jointMatrix[k] = fields.matrix[k];
        }
    }
}

// The joint bone the node's sid names, else a new bone (owned by the caller until it is linked).
CBoneData* BoneForNode(const CModelData& model, const NodeFields& fields, std::unique_ptr<CBoneData>& made)
{
    CBoneData* bone = fields.hasSid ? FindBone(model.allBones, fields.sid.c_str(), BoneKey::Name) : nullptr;
    if (!bone)
    {
        made.reset(new CBoneData());
        bone = made.get();
    }
    return bone;
}

void DiscardBone(std::unique_ptr<CBoneData>& made)
{
    if (made)
    {
        delete made->children;
        made.reset();
    }
}
// Gives each node its bone, links it under parent (into the root-bone list when parent is null) and
// reads its subtree; depth is the depth of the nodes' bones. closesCycle(bone, parent) tells whether
// linking would make a loop that every walk of the tree would follow for ever.
template <typename CyclePredicate>
bool LinkNodes(CModelData& model, const CXmlNodeList& nodes, CBoneData* parent, int depth,
               CyclePredicate closesCycle)
{
    return ForEachNode(nodes,
                       [&](const CXmlNode& node)
                       {
                           NodeFields fields;
                           if (!ReadNodeFields(node, fields))
                           {
                               return false;
                           }
                           std::unique_ptr<CBoneData> made;
                           CBoneData* bone = BoneForNode(model, fields, made);
                           if (parent && !made && closesCycle(bone, parent))
                           {
                               // A node that shares its joint with one of its ancestors is left out with its
                               // subtree.
                               return true;
                           }
                           ApplyNodeFields(fields, *bone);
                           if (parent)
                           {
                               bone->parent = parent;
                           }
                           if (!AddPointer(parent ? parent->children : model.rootBones, bone))
                           {
                               DiscardBone(made);
                               return false;
                           }
                           made.release();
                           return model.ReadDaeChildJoints(node, bone, depth);
                       });
}
} // namespace

bool CModelData::ReadDaeJoints(CXmlDocument& document)
{
    CXmlNodeList nodes;
    return SelectAll(document, L"COLLADA/library_visual_scenes/visual_scene/node", nodes) &&
           LinkNodes(*this, nodes, nullptr, 1, [](const CBoneData*, const CBoneData*) { return false; });
}

bool CModelData::ReadDaeChildJoints(const CXmlNode& element, CBoneData* bone, int depth)
{
    CXmlNodeList nodes;
    if (!SelectAll(element, L"node", nodes))
    {
        return false;
    }
    // Deeper nodes are left out: the tree's readers walk it recursively.
    return depth >= kMaxBoneDepth || LinkNodes(*this, nodes, bone, depth + 1,
                                               [this](const CBoneData* child, const CBoneData* parent)
                                               { return WouldCloseCycle(child, parent); });
}
