// The animation-file reader (.ani): one animation with a channel of key times and key poses per bone.

#include "modeldata/LineReader.h"
#include "modeldata/ModelData.h"
#include "modeldata/NumberText.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace
{
constexpr size_t kKeyTimeLine = 40000;
constexpr size_t kPoseLine = 1024;

// Frees the animation with the channels already added to it. The array holds pointers, so each
// channel goes through its own Delete before the array is deleted.
void DeleteAnimation(CAnimation* animation)
{
    for (int64_t i = 0; i < animation->channels->count; ++i)
    {
        animation->channels->PointerAt<CAnimationChannel>(static_cast<int32_t>(i))->Delete();
    }
    delete animation->channels;
    delete animation;
}

// True for a pose line whose first token, split at space, brackets and angles, is POSE_MATRIX_END.
bool IsPoseEnd(const char* begin, const char* end)
{
    auto separates = [](char c) { return c == ' ' || c == '[' || c == ']' || c == '<' || c == '>'; };
    while (begin < end && separates(*begin))
    {
        ++begin;
    }
    const char* tokenEnd = begin;
    while (tokenEnd < end && !separates(*tokenEnd))
    {
        ++tokenEnd;
    }
    static const char kEnd[] = "POSE_MATRIX_END";
    // The length is compared first, so a longer word that starts the same does not match and
    // memcmp never reads past the token.
    return static_cast<size_t>(tokenEnd - begin) == sizeof(kEnd) - 1 &&
           memcmp(begin, kEnd, sizeof(kEnd) - 1) == 0;
}
} // namespace

bool CModelData::LoadAnimation(const wchar_t* path, const wchar_t* name)
{
    if (!path || wcsnlen(path, kTextLength) >= static_cast<size_t>(kTextLength))
    {
        return false;
    }
    CLineReader file;
    wchar_t* times = static_cast<wchar_t*>(malloc(kKeyTimeLine * sizeof(wchar_t)));
    if (!times || !file.Open(path))
    {
        free(times);
        return false;
    }
    CAnimation* animation = new CAnimation();
    if (!CopyText(animation->name, name))
    {
        // The name is how the animation is found again; a cut-short name would find the wrong one.
        free(times);
        DeleteAnimation(animation);
        return false;
    }

    // Until appended is set, the open channel belongs to this function; afterwards it belongs to
    // the animation, though later lines can still fill it through this pointer.
    CAnimationChannel* channel = nullptr;
    bool appended = false;
    bool rejected = false;
    KeyLine line;
    while (!rejected && file.ReadKeyLine(Separators::Brackets, line))
    {
        if (line.Is(L"TARGET_MODEL_ID"))
        {
            wchar_t target[kTextLength];
            file.ReadNextLineValue(target);
            // An animation for another model ends the loop at its next test. A file without this
            // key is not rejected.
            rejected = wcscmp(target, id) != 0;
        }
        else if (line.Is(L"ANIMATION_ID"))
        {
            file.ReadNextLineValue(animation->animationId);
        }
        else if (line.Is(L"ANIMATION_BEGIN"))
        {
            if (channel && !appended)
            {
                // A new block starts before the last one ended, so the unfinished channel is
                // dropped.
                channel->Delete();
            }
            channel = new CAnimationChannel();
            appended = false;
        }
        else if (line.Is(L"TARGET"))
        {
            if (!channel)
            {
                continue;
            }
            wcscpy(channel->targetBoneId, line.value);
            // Only bones already in allBones can be found, so they have to be there before the
            // animation is loaded.
            channel->bone = FindRecord(allBones, line.value, &CBoneData::id);
        }
        else if (line.Is(L"KEY_TIME"))
        {
            // Read even without a channel, so that the line of times is not taken for a key.
            file.ReadWideLine(times, kKeyTimeLine);
            if (channel)
            {
                ForEachSpacePiece(times,
                                  [channel](const wchar_t* piece)
                                  {
                                      float time = static_cast<float>(WidePieceToDouble(piece));
                                      channel->keyTimes->Add(&time);
                                  });
            }
        }
        else if (line.Is(L"POSE_MATRIX"))
        {
            const char* begin = nullptr;
            const char* end = nullptr;
            // Each line up to the end mark or a failed read is one key matrix of 16 floats;
            // without a channel the lines are read and dropped.
            while (file.ReadByteLine(kPoseLine, begin, end) && !IsPoseEnd(begin, end))
            {
                if (channel)
                {
                    float matrix[16];
                    CNumberCursor(begin, end).Floats(matrix, 16);
                    channel->keyMatrices->Add(matrix);
                }
            }
        }
        else if (line.Is(L"ANIMATION_END"))
        {
            // A repeated end line does not add the same channel twice, which would have it deleted
            // twice.
            if (channel && !appended)
            {
                animation->channels->Add(&channel);
                appended = true;
            }
        }
    }
    free(times);
    // A block with no end line leaves its channel outside the animation, where DeleteAnimation
    // would not reach it.
    if (channel && !appended)
    {
        channel->Delete();
    }
    if (rejected)
    {
        DeleteAnimation(animation);
        return false;
    }
    // Players of the animation take the i-th key matrix for the i-th key time.
    for (int64_t i = 0; i < animation->channels->count; ++i)
    {
        animation->channels->PointerAt<CAnimationChannel>(static_cast<int32_t>(i))->MatchKeyCounts();
    }
    // Added last, so that no earlier return has to take it out of the list again.
    animations->Add(&animation);
    return true;
}
