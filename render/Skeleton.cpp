// The runtime skeleton and skeletal animation of a mesh: nodes built from the model data's bones (their
// matrices transposed), the mesh's own transposed copies of the animations, key sampling with the looping
// clock, cross-fades between animations and the propagation of the pose into the final skinning matrices.
#include "render/CMesh.h"

#include "modeldata/Matrix.h"
#include "modeldata/ModelData.h"
#include "render/Placement.h"

#include <cstring>
#include <set>

namespace
{
// Counted in calls of Update: four calls blend and the fifth shows the new pose alone.
constexpr int32_t kCrossFadeLength = 5;

// The two matrices must not overlap, as elements would be overwritten before they are read.
void Transpose(float* out, const float* m)
{
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            out[c * 4 + r] = m[r * 4 + c];
        }
    }
}

void CopyMatrix(float* out, const float* m)
{
    std::memcpy(out, m, 16 * sizeof(float));
}

// Sets a node from a parsed bone: identity pose and final matrix, names, transposed matrices.
void SetFromBone(CBoneNode* node, const CBoneData* bone)
{
    MatrixIdentity(node->finalMatrix);
    MatrixIdentity(node->animatedLocalMatrix);
    CopyText(node->id, bone->id);
    CopyText(node->name, bone->name);
    Transpose(node->inverseBindMatrix, bone->inverseBindMatrix);
    Transpose(node->jointMatrix, bone->jointMatrix);
}

// from + (to - from) x f, element by element.
void Blend(float* out, const float* from, const float* to, float f)
{
    for (int i = 0; i < 16; ++i)
    {
        out[i] = from[i] + (to[i] - from[i]) * f;
    }
}

// Keys a channel can be sampled at: a key time needs its key matrix.
int32_t KeyCount(const CAnimationChannel* channel)
{
    const int64_t times = channel->keyTimes ? channel->keyTimes->count : 0;
    const int64_t matrices = channel->keyMatrices ? channel->keyMatrices->count : 0;
    // The shorter list decides: 10 times with 8 matrices give 8 keys, and a missing list gives 0.
    return int32_t(times < matrices ? times : matrices);
}

// Toward zero, as a 32-bit conversion would give for the times a clip can have; larger values saturate
// instead of being undefined.
int64_t Truncate(float v)
{
    // Only NaN differs from itself.
    if (!(v == v))
    {
        return 0;
    }
    // The limit lies just under 2^63 (about 9.223e18), so the cast at the end stays within range.
    if (v >= 9.2e18f)
    {
        return INT64_MAX;
    }
    if (v <= -9.2e18f)
    {
        return INT64_MIN;
    }
    return int64_t(v);
}
} // namespace

CBoneNode* CMesh::PlaceNode(CBoneData* bone, CModelData* modelData)
{
    // The node made for the same bone of the all-bones list; otherwise the first with the bone's id. A
    // node already in the tree is never tied in a second time (bones without ids all share the empty
    // one), which would make the tree a cycle; such a bone gets a node of its own.
    CBoneNode* node = nullptr;
    if (modelData)
    {
        // Bone i of the model data and node i of the mesh belong together, because BuildSkeleton
        // adds the nodes in list order. Comparing pointers tells bones apart even when their ids
        // are equal.
        for (int32_t i = 0; i < int32_t(modelData->allBones->count) && i < BoneCount(); ++i)
        {
            if (modelData->allBones->PointerAt<CBoneData>(i) == bone)
            {
                node = Bone(i);
                break;
            }
        }
    }
    if (!node)
    {
        for (int32_t i = 0; i < BoneCount(); ++i)
        {
            CBoneNode* candidate = Bone(i);
            if (candidate && std::wcscmp(candidate->id, bone->id) == 0)
            {
                node = candidate;
                break;
            }
        }
    }
    if (node && m_placedNodes.count(node) != 0)
    {
        node = nullptr;
    }
    if (!node)
    {
        node = new CBoneNode();
        // An extra node is not in the all-bones list, so DeleteBones finds it through this list.
        m_extraNodes.push_back(node);
    }
    // Recorded before the caller descends into the children, so no descendant can take this node
    // again.
    m_placedNodes.insert(node);
    return node;
}

// Works in two passes: first one node for each entry of the all-bones list, then the tree from the
// roots down. PlaceNode looks nodes up in the flat list, so that list has to be complete before
// the tree is started.
bool CMesh::BuildSkeleton(CModelData* modelData)
{
    for (int32_t i = 0; i < int32_t(modelData->allBones->count); ++i)
    {
        const CBoneData* bone = modelData->allBones->PointerAt<CBoneData>(i);
        // A null bone still gets a node, which keeps the indices of both lists in step.
        CBoneNode* node = new CBoneNode();
        if (bone)
        {
            SetFromBone(node, bone);
            node->type = bone->type;
        }
        m_allBones->Add(&node);
    }
    // Lets BuildBoneTree pass the model data on to PlaceNode during the recursion. Without it,
    // nodes would be matched by id alone.
    m_skeletonSource = modelData;
    for (int32_t i = 0; i < int32_t(modelData->rootBones->count); ++i)
    {
        CBoneData* root = modelData->rootBones->PointerAt<CBoneData>(i);
        if (!root)
        {
            continue;
        }
        CBoneNode* node = PlaceNode(root, modelData);
        SetFromBone(node, root);
        node->parent = nullptr;
        node->type = root->type;
        BuildBoneTree(root, node);
        m_rootBones->Add(&node);
    }
    // Both members serve the build only, so the mesh keeps no pointer to the model data through
    // them.
    m_skeletonSource = nullptr;
    m_placedNodes.clear();
    return true;
}

// Adds the children of a bone below its node, depth first; a bone without a child list is a leaf.
bool CMesh::BuildBoneTree(CBoneData* bone, CBoneNode* node)
{
    for (int32_t i = 0; bone->children && i < int32_t(bone->children->count); ++i)
    {
        CBoneData* child = bone->children->PointerAt<CBoneData>(i);
        if (!child)
        {
            continue;
        }
        CBoneNode* childNode = PlaceNode(child, m_skeletonSource);
        SetFromBone(childNode, child);
        childNode->parent = node;
        node->children->Add(&childNode);
        BuildBoneTree(child, childNode);
    }
    return true;
}

// Has to run after BuildSkeleton, because each channel is tied to its node here by looking up the
// bone id in the all-bones list. Null animations and channels are left out, so indices can differ
// from those in the model data.
bool CMesh::BuildAnimations(CModelData* modelData)
{
    for (int32_t a = 0; a < int32_t(modelData->animations->count); ++a)
    {
        const CAnimation* source = modelData->animations->PointerAt<CAnimation>(a);
        if (!source)
        {
            continue;
        }
        CAnimation* copy = new CAnimation();
        CopyText(copy->name, source->name);
        CopyText(copy->animationId, source->animationId);
        for (int32_t c = 0; c < int32_t(source->channels->count); ++c)
        {
            const CAnimationChannel* from = source->channels->PointerAt<CAnimationChannel>(c);
            if (!from)
            {
                continue;
            }
            CAnimationChannel* channel = new CAnimationChannel();
            CopyText(channel->targetBoneId, from->targetBoneId);
            // The first node with the id wins; later nodes with the same id are not moved by this
            // channel.
            for (int32_t i = 0; i < BoneCount(); ++i)
            {
                CBoneNode* node = Bone(i);
                if (node && std::wcscmp(node->id, from->targetBoneId) == 0)
                {
                    channel->bone = node;
                    break;
                }
            }
            for (int32_t k = 0; k < int32_t(from->keyTimes->count); ++k)
            {
                channel->keyTimes->Add(from->keyTimes->At<float>(k));
            }
            for (int32_t k = 0; k < int32_t(from->keyMatrices->count); ++k)
            {
                float transposed[16];
                // The keys are transposed like the node matrices, so that sampled poses and joint
                // matrices can be blended and swapped for each other.
                Transpose(transposed, from->keyMatrices->At<float>(k));
                channel->keyMatrices->Add(transposed);
            }
            copy->channels->Add(&channel);
        }
        m_animations->Add(&copy);
    }
    return true;
}

float CMesh::AnimationTime() const
{
    // At speed 1, 50 clock ticks make one unit of key time: 100 ticks at speed 0.5 give 1.0.
    return float(m_animationClock) * m_animationSpeed / 50.0f;
}

// Finds the two keys around the time and blends their matrices. Besides filling out, it can rewind
// the mesh's clock, so callers read AnimationTime once and use that value for all channels.
float* CMesh::SampleChannel(float* out, CAnimationChannel* channel, float time)
{
    const int32_t keys = KeyCount(channel);
    // A channel without usable keys gives the identity, not the bone's joint matrix.
    if (keys == 0)
    {
        return MatrixIdentity(out);
    }
    const float last = *channel->keyTimes->At<float>(keys - 1);
    // Past the end the last key is held for this call and the clock restarts. The clock is shared,
    // so the channel that ends first restarts the animation for all of them.
    if (time > last)
    {
        m_animationClock = 0;
        CopyMatrix(out, channel->keyMatrices->At<float>(keys - 1));
        return out;
    }
    // The remainder is taken on whole ten-thousandths. With a last key at 2.0, time 1.5 stays 1.5,
    // while exactly 2.0 wraps to 0. A period of zero, as with a single key at time 0, would divide
    // by zero and is handled apart.
    const int64_t period = Truncate(last * 10000.0f);
    const float wrapped = period == 0 ? 0.0f : float(Truncate(time * 10000.0f) % period) / 10000.0f;
    int32_t i = 0;
    // Stops at the first key at or after the wrapped time. The negated comparison also steps over
    // a key time that is NaN.
    while (i < keys && !(wrapped <= *channel->keyTimes->At<float>(i)))
    {
        ++i;
    }
    if (i >= keys)
    {
        i = keys - 1;
    }
    // At or before the first key there is no earlier key to blend from.
    if (i == 0)
    {
        CopyMatrix(out, channel->keyMatrices->At<float>(0));
        return out;
    }
    const float t0 = *channel->keyTimes->At<float>(i - 1);
    const float t1 = *channel->keyTimes->At<float>(i);
    // With keys at 1.0 and 2.0, a time of 1.25 gives f = 0.25. Where the search stopped by itself,
    // t0 < wrapped <= t1 holds, so two keys with the same time cannot make the divisor zero.
    const float f = (wrapped - t0) / (t1 - t0);
    Blend(out, channel->keyMatrices->At<float>(i - 1), channel->keyMatrices->At<float>(i), f);
    return out;
}

// Switches animation and starts a cross-fade on the bones that the new or the old one moves. An
// index out of range changes nothing, not even the speed.
bool CMesh::SetAnimation(int32_t index, float speed)
{
    if (index < 0 || index >= AnimationCount())
    {
        return false;
    }
    m_animationSpeed = speed;
    CAnimation* previous = (m_currentAnimation >= 0 && m_currentAnimation < AnimationCount())
                               ? Animation(m_currentAnimation)
                               : nullptr;
    CAnimation* next = Animation(index);
    const float time = AnimationTime();
    std::set<CBoneNode*> listed;
    for (int32_t i = 0; i < BoneCount(); ++i)
    {
        CBoneNode* node = Bone(i);
        // Ends any fade still running, so bones that neither animation moves go straight to their
        // new pose.
        node->crossFadeActive = 0;
        node->crossFadeLength = 0;
        node->crossFadeCounter = 0;
        listed.insert(node);
    }
    // The new animation first, then the old one, so a bone the old animation moves starts from its pose.
    for (CAnimation* animation : {next, previous})
    {
        for (int32_t c = 0; animation && c < int32_t(animation->channels->count); ++c)
        {
            CAnimationChannel* channel = animation->channels->PointerAt<CAnimationChannel>(c);
            float pose[16];
            // Sampling can rewind the clock: if the time is 3.0 and the new animation ends at 2.0,
            // it starts from 0. Otherwise the clock runs on from where it was.
            SampleChannel(pose, channel, time);
            CBoneNode* node = static_cast<CBoneNode*>(channel->bone);
            // Update advances fades only for nodes in the all-bones list, so only those may start
            // one.
            if (node && listed.count(node) != 0)
            {
                CopyMatrix(node->crossFadeStartPose, pose);
                node->crossFadeActive = 1;
                node->crossFadeLength = kCrossFadeLength;
                node->crossFadeCounter = 0;
            }
        }
    }
    // Set last, because the previous animation was looked up through this index above.
    m_currentAnimation = index;
    return true;
}

// Refreshes the placement matrices, which happens for unskinned meshes too, and then computes the
// skinning pose. The result is true only if a pose was computed.
bool CMesh::Update()
{
    PlacementMatrices(m_worldMatrix, m_rotationMatrix, m_scale, m_rotation, m_position);
    if (!m_skinned)
    {
        return false;
    }
    if (m_currentAnimation < 0 || m_currentAnimation >= AnimationCount() || m_rootBones->count == 0)
    {
        return false;
    }
    // Read once before sampling, as SampleChannel may set the clock to zero halfway through the
    // bones.
    const float time = AnimationTime();
    for (int32_t i = 0; i < int32_t(m_rootBones->count); ++i)
    {
        // Listed nodes get their local pose again below. Extra nodes made by PlaceNode are not in
        // that list, so those with a parent keep the joint matrix set here.
        ResetPose(Root(i));
    }
    CAnimation* animation = Animation(m_currentAnimation);
    for (int32_t i = 0; i < BoneCount(); ++i)
    {
        CBoneNode* node = Bone(i);
        float pose[16];
        // A bone that no channel moves rests at its joint matrix. If several channels move one
        // bone, the last one counts.
        CopyMatrix(pose, node->jointMatrix);
        for (int32_t c = 0; c < int32_t(animation->channels->count); ++c)
        {
            CAnimationChannel* channel = animation->channels->PointerAt<CAnimationChannel>(c);
            if (channel->bone == node)
            {
                SampleChannel(pose, channel, time);
            }
        }
        if (node->crossFadeActive)
        {
            // Counting up first makes the weights of the new pose 0.2, 0.4, 0.6 and 0.8; at 5 the
            // fade is switched off and the sampled pose is used as it is.
            ++node->crossFadeCounter;
            if (node->crossFadeCounter < node->crossFadeLength)
            {
                float blended[16];
                Blend(blended, node->crossFadeStartPose, pose,
                      float(node->crossFadeCounter) / float(node->crossFadeLength));
                CopyMatrix(pose, blended);
            }
            else
            {
                node->crossFadeActive = 0;
                node->crossFadeLength = 0;
                node->crossFadeCounter = 0;
            }
        }
        CopyMatrix(node->animatedLocalMatrix, pose);
    }
    // Runs after all local poses are set, since a bone's final matrix depends on those of its
    // ancestors.
    for (int32_t i = 0; i < int32_t(m_rootBones->count); ++i)
    {
        PropagateBone(Root(i));
    }
    return true;
}

void CMesh::ResetPose(CBoneNode* node)
{
    MatrixIdentity(node->finalMatrix);
    // A root keeps its earlier local matrix here; only its final matrix is reset.
    if (node->parent)
    {
        CopyMatrix(node->animatedLocalMatrix, node->jointMatrix);
    }
    for (int32_t i = 0; i < int32_t(node->children->count); ++i)
    {
        ResetPose(node->children->PointerAt<CBoneNode>(i));
    }
}

// Turns local poses into final matrices from the root down, so the parent's final matrix must be
// done first. The bind product is divided out of the posed product: with an identity inverse bind
// matrix, a joint moved by 2 and a pose moved by 5, the bone's own part is a move by 3. A bone at
// rest yields the identity and simply follows its parent.
void CMesh::PropagateBone(CBoneNode* node)
{
    float posed[16], bind[16], bindInverse[16], local[16];
    MatrixMultiply(posed, node->inverseBindMatrix, node->animatedLocalMatrix);
    MatrixMultiply(bind, node->inverseBindMatrix, node->jointMatrix);
    MatrixInverse(bindInverse, nullptr, bind);
    MatrixMultiply(local, posed, bindInverse);
    if (node->parent)
    {
        MatrixMultiply(node->finalMatrix, local, node->parent->finalMatrix);
    }
    else
    {
        CopyMatrix(node->finalMatrix, local);
    }
    for (int32_t i = 0; i < int32_t(node->children->count); ++i)
    {
        PropagateBone(node->children->PointerAt<CBoneNode>(i));
    }
}

// Gathers the nodes in a set first, so that each is deleted exactly once.
void CMesh::DeleteBones()
{
    // A node may stand in the all-bones list, the root list and its parent's children at once.
    std::set<CBoneNode*> nodes;
    for (int32_t i = 0; i < BoneCount(); ++i)
    {
        nodes.insert(Bone(i));
    }
    for (CBoneNode* node : m_extraNodes)
    {
        nodes.insert(node);
    }
    for (CBoneNode* node : nodes)
    {
        if (node)
        {
            // The child list holds only pointers; the children themselves are reached through the
            // set.
            delete node->children;
            delete node;
        }
    }
    m_extraNodes.clear();
    // Drops the pointers to the deleted nodes. Animation channels are still tied to the old nodes,
    // so BuildAnimations has to run again for a new skeleton.
    m_allBones->Reset();
    m_rootBones->Reset();
}

// Frees the mesh's own copies, working inwards out: channels first, then the list that holds them,
// then the animation.
void CMesh::DeleteAnimations()
{
    for (int32_t a = 0; a < AnimationCount(); ++a)
    {
        CAnimation* animation = Animation(a);
        if (!animation)
        {
            continue;
        }
        for (int32_t c = 0; c < int32_t(animation->channels->count); ++c)
        {
            if (CAnimationChannel* channel = animation->channels->PointerAt<CAnimationChannel>(c))
            {
                channel->Delete();
            }
        }
        delete animation->channels;
        delete animation;
    }
    m_animations->Reset();
}
