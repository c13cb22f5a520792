// COLLADA import: all animations of the document as the channels of one animation.

#include "modeldata/ColladaText.h"
#include "modeldata/ModelData.h"

#include <memory>

using namespace collada;

namespace
{
struct AnimationDeleter
{
    void operator()(CAnimation* animation) const
    {
        for (int64_t i = 0; i < animation->channels->count; ++i)
        {
            CAnimationChannel* channel =
                animation->channels->PointerAt<CAnimationChannel>(static_cast<int32_t>(i));
            if (channel)
            {
                channel->Delete();
            }
        }
        delete animation->channels;
        delete animation;
    }
};

struct ChannelDeleter
{
    void operator()(CAnimationChannel* channel) const { channel->Delete(); }
};

// The values of the source a sampler input names, or null (no channel) when the input is missing or
// names no source of this element. False stops the import.
bool InputValues(const CXmlNode& input, const SourceLists& sources, const std::vector<float>*& values)
{
    values = nullptr;
    if (input.IsNull())
    {
        return true;
    }
    std::wstring sourceId;
    if (!RequiredReference(input, L"source", sourceId))
    {
        return false;
    }
    values = sources.ValuesOf(sourceId);
    return true;
}

// One animation element; channel stays null when the element gives none. False stops the import.
bool ReadChannel(const CRecordIndex<CBoneData>& bonesById, const CXmlNode& element,
                 std::unique_ptr<CAnimationChannel, ChannelDeleter>& channel)
{
    SourceLists sources;
    CXmlNode channelElement;
    if (!ForEachNode(element, L"source",
                     [&](const CXmlNode& source) { return ReadSource(source, sources); }) ||
        !OptionalFirst(element, L"channel", channelElement))
    {
        return false;
    }
    if (channelElement.IsNull())
    {
        return true;
    }
    std::wstring target;
    std::wstring sampler;
    std::wstring inputExpression;
    std::wstring outputExpression;
    CXmlNode input;
    CXmlNode output;
    if (!RequiredAttribute(channelElement, L"target", target) ||
        !RequiredReference(channelElement, L"source", sampler) ||
        !BuildExpression(L"sampler[@id='", sampler, L"']/input[@semantic='INPUT']", inputExpression) ||
        !BuildExpression(L"sampler[@id='", sampler, L"']/input[@semantic='OUTPUT']", outputExpression) ||
        !OptionalFirst(element, inputExpression.c_str(), input) ||
        !OptionalFirst(element, outputExpression.c_str(), output))
    {
        return false;
    }
    const std::vector<float>* times = nullptr;
    if (!InputValues(input, sources, times))
    {
        return false;
    }
    if (!times)
    {
        return true;
    }
    const std::vector<float>* poses = nullptr;
    if (!InputValues(output, sources, poses))
    {
        return false;
    }
    if (!poses)
    {
        return true;
    }

    std::unique_ptr<CAnimationChannel, ChannelDeleter> made(new CAnimationChannel());
    for (float time : *times)
    {
        if (!made->keyTimes->Add(&time))
        {
            return false;
        }
    }
    // Groups of 16 values from every start s with s <= M - 2; the last group is padded with zeros.
    for (size_t s = 0; s + 2 <= poses->size(); s += 16)
    {
        float matrix[16];
        MatrixFrom(*poses, s, matrix);
        if (!made->keyMatrices->Add(matrix))
        {
            return false;
        }
    }
    // The i-th key time must have its i-th key matrix: the surplus of the longer list goes.
    made->MatchKeyCounts();

    std::wstring boneId = target.substr(0, target.find(L'/'));
    CopyText(made->targetBoneId, boneId.c_str());
    made->bone = bonesById.Find(made->targetBoneId);
    channel = std::move(made);
    return true;
}
} // namespace

bool CModelData::ReadDaeAnimations(CXmlDocument& document)
{
    CXmlNodeList elements;
    if (!SelectAll(document, L"COLLADA/library_animations/animation/animation", elements))
    {
        return false;
    }
    if (elements.Length() == 0 && !SelectAll(document, L"COLLADA/library_animations/animation", elements))
    {
        return false;
    }
    std::unique_ptr<CAnimation, AnimationDeleter> animation(new CAnimation());
    CopyText(animation->animationId, L"ColladaAnim_001");
    // The bones' ids are settled by now (the joints step gave them).
    const CRecordIndex<CBoneData> bonesById(allBones, &CBoneData::id);
    bool read = ForEachNode(elements,
                            [&](const CXmlNode& element)
                            {
                                std::unique_ptr<CAnimationChannel, ChannelDeleter> channel;
                                return ReadChannel(bonesById, element, channel) &&
                                       (!channel || AddOwned(animation->channels, channel));
                            });
    return read && AddOwned(animations, animation);
}
