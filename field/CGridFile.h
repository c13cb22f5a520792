// One grid file: the objects of one 50-unit cell of the field, one line each, sorted into numbered
// groups (group 0 is the collision group). The file owns its objects.
#pragma once

#include "modeldata/ModelRecords.h"

#include <atomic>
#include <cstdint>

class CArray;
class CCommonDevice1;
class CLinkedList;
class CModel;
class CModelManager;

// Groups a grid file may have; an object naming a group outside 0 .. kGridGroupLimit - 1 is dropped.
constexpr int32_t kGridGroupLimit = 256;
// Bytes of one stored line: 1023 and the terminator.
constexpr int32_t kGridLineLength = 1024;

class CGridFile
{
public:
    explicit CGridFile(CCommonDevice1* device);
    CGridFile(const CGridFile&) = delete;
    CGridFile& operator=(const CGridFile&) = delete;

    // Reads every line of the file into the line array. False when it cannot be opened.
    bool ReadLines(const wchar_t* path);
    // Turns every stored line into an object of its group.
    bool Parse();
    // Appends the model to group g, creating the groups up to g. False, nothing done, for a group outside
    // 0 .. kGridGroupLimit - 1.
    bool AddToGroup(CModel* model, int32_t group);
    // Destroys the objects and groups; an attached instance gives its master a reference back, and a
    // master left with none is removed from the master list (under the model-list lock) and destroyed.
    // Frees the arrays; the caller then deletes the grid file.
    void Release(CModelManager* lists);

    // Set by the streaming turn once a pass found nothing left to start or attach (release), read by the
    // frame thread before it draws or releases the file's objects (acquire).
    bool IsComplete() const { return m_complete.load(std::memory_order_acquire) != 0; }

    int32_t GroupCount() const;
    CLinkedList* Group(int32_t g) const;
    int32_t LineCount() const;
    const char* Line(int32_t i) const;

    std::atomic<uint8_t> m_complete;
    CArray* m_groups; // CLinkedList* of CModel, group g at index g
    CArray* m_lines;  // char[kGridLineLength]
    CCommonDevice1* m_device;
    wchar_t m_path[kTextLength];
};

// Fills a model from one grid-file line: "|"-separated fields (runs of separators count as one), the
// object name, master name, instanced, type, group, skinned, model path, an unused field, position,
// scale and rotation. Returns the line's group.
int32_t ParseGridLine(const char* line, CModel* model);
