// COLLADA import: the node trees of the visual scenes become the bone tree.

#include "modeldata/ColladaText.h"
#include "modeldata/ModelData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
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

// What the step keeps while it links: the bones of the all-bones list by name, and the links it has
// made and refused, parent to child. Links are only ever added, so a link made stays free of a loop and
// a refused one keeps closing one: neither needs the walk of the subtree again.
struct JointLinks
{
    struct PairHash
    {
        size_t operator()(const std::pair<const CBoneData*, const CBoneData*>& link) const
        {
            const uintptr_t parent = reinterpret_cast<uintptr_t>(link.first);
            const uintptr_t child = reinterpret_cast<uintptr_t>(link.second);
            return std::hash<uintptr_t>()(parent * 0x9E3779B97F4A7C15ull ^ child);
        }
    };

    explicit JointLinks(const CModelData& model) : byName(model.allBones, &CBoneData::name) {}

    const CRecordIndex<CBoneData> byName;
    std::unordered_set<std::pair<const CBoneData*, const CBoneData*>, PairHash> made;
    std::unordered_set<std::pair<const CBoneData*, const CBoneData*>, PairHash> refused;

    template <typename Walk> bool ClosesCycle(const CBoneData* bone, const CBoneData* parent, Walk walk)
    {
        const std::pair<const CBoneData*, const CBoneData*> link(parent, bone);
        if (made.count(link) != 0)
        {
            return false;
        }
        if (refused.count(link) != 0)
        {
            return true;
        }
        const bool closes = walk(bone, parent);
        if (closes)
        {
            refused.insert(link);
        }
        return closes;
    }
};

// The joint bone the node's sid names, else a new bone (owned by the caller until it is linked).
CBoneData* BoneForNode(const JointLinks& links, const NodeFields& fields, std::unique_ptr<CBoneData>& made)
{
    CBoneData* bone = fields.hasSid ? links.byName.Find(fields.sid.c_str()) : nullptr;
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

template <typename CyclePredicate>
bool LinkChildren(CModelData& model, JointLinks& links, const CXmlNode& element, CBoneData* bone, int depth,
                  CyclePredicate closesCycle);

// Gives each node its bone, links it under parent (into the root-bone list when parent is null) and
// reads its subtree; depth is the depth of the nodes' bones. closesCycle(bone, parent) tells whether
// linking would make a loop that every walk of the tree would follow for ever; it is asked once for each
// link (nodes repeating the same joints in many scenes would otherwise cost a walk of the shared subtree
// each).
template <typename CyclePredicate>
bool LinkNodes(CModelData& model, JointLinks& links, const CXmlNodeList& nodes, CBoneData* parent, int depth,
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
                           CBoneData* bone = BoneForNode(links, fields, made);
                           if (parent && !made && links.ClosesCycle(bone, parent, closesCycle))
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
                           if (parent)
                           {
                               links.made.insert({parent, bone});
                           }
                           return LinkChildren(model, links, node, bone, depth, closesCycle);
                       });
}

template <typename CyclePredicate>
bool LinkChildren(CModelData& model, JointLinks& links, const CXmlNode& element, CBoneData* bone, int depth,
                  CyclePredicate closesCycle)
{
    CXmlNodeList nodes;
    if (!SelectAll(element, L"node", nodes))
    {
        return false;
    }
    // Deeper nodes are left out: the tree's readers walk it recursively.
    return depth >= kMaxBoneDepth || LinkNodes(model, links, nodes, bone, depth + 1, closesCycle);
}
} // namespace

bool CModelData::ReadDaeJoints(CXmlDocument& document)
{
    JointLinks links(*this);
    CXmlNodeList nodes;
    return SelectAll(document, L"COLLADA/library_visual_scenes/visual_scene/node", nodes) &&
           LinkNodes(*this, links, nodes, nullptr, 1,
                     [this](const CBoneData* child, const CBoneData* parent)
                     { return WouldCloseCycle(child, parent); });
}

bool CModelData::ReadDaeChildJoints(const CXmlNode& element, CBoneData* bone, int depth)
{
    JointLinks links(*this);
    return LinkChildren(*this, links, element, bone, depth,
                        [this](const CBoneData* child, const CBoneData* parent)
                        { return WouldCloseCycle(child, parent); });
}
