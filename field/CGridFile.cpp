/*
 * Turns the text of one grid file into models sorted by group, and later takes them apart again.
 * ReadLines fills the line array, then Parse builds a model from each stored line through
 * ParseGridLine and hands it to a group list through AddToGroup. Release empties the groups and
 * also destroys masters whose last reference goes. The line array must be filled before Parse,
 * which otherwise finds nothing to do.
 */
#include "field/CGridFile.h"

#include "field/CModel.h"
#include "field/CModelManager.h"
#include "modeldata/Array.h"
#include "modeldata/LineReader.h"
#include "modeldata/LinkedList.h"
#include "modeldata/NumberText.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr int kGridFields = 17;

// The fields of a line as the runtime's tokenizer splits it at '|': runs of separators count as one, so
// an empty field takes the next one's place; fields missing at the end are empty.
int SplitFields(char* line, char* fields[kGridFields])
{
    // Static because the pointers in fields outlive this call. The other entries point into line
    // itself, so the caller's buffer must stay alive while they are used.
    static char empty[1] = {0};
    int count = 0;
    char* p = line;
    while (count < kGridFields)
    {
        while (*p == '|')
        {
            ++p;
        }
        if (!*p)
        {
            break;
        }
        fields[count++] = p;
        while (*p && *p != '|')
        {
            ++p;
        }
        // The separator becomes the terminator of the field just found. At the end of the text p
        // stays on the null, which ends the outer loop.
        if (*p)
        {
            *p++ = 0;
        }
    }
    for (int i = count; i < kGridFields; ++i)
    {
        fields[i] = empty;
    }
    return count;
}

void FieldToWide(const char* field, wchar_t* out)
{
    MultibyteToWide(field, field + strlen(field), out, kTextLength);
}
} // namespace

int32_t ParseGridLine(const char* text, CModel* model)
{
    char line[kGridLineLength];
    // SplitFields writes nulls into its input, so it gets a copy and the stored line stays whole.
    // strncpy adds no terminator when the text fills the count, hence the explicit one.
    strncpy(line, text, sizeof line - 1);
    line[sizeof line - 1] = 0;
    char* f[kGridFields];
    SplitFields(line, f);
    FieldToWide(f[0], model->m_name);
    FieldToWide(f[1], model->m_masterName);
    model->m_instanced = TextToLong(f[2]);
    model->m_type = TextToLong(f[3]);
    const int32_t group = TextToLong(f[4]);
    model->m_skinned = TextToLong(f[5]) != 0 ? 1 : 0;
    FieldToWide(f[6], model->m_path);
    for (int c = 0; c < 3; ++c)
    {
        // Field 7 is skipped. Position takes fields 8 to 10, scale 11 to 13 and rotation 14 to 16,
        // which makes up the 17 of kGridFields.
        model->m_position[c] = float(TextToDouble(f[8 + c]));
        model->m_scale[c] = float(TextToDouble(f[11 + c]));
        model->m_rotation[c] = float(TextToDouble(f[14 + c]));
    }
    model->m_position[3] = model->m_scale[3] = model->m_rotation[3] = 1.0f;
    return group;
}

CGridFile::CGridFile(CCommonDevice1* device)
    : m_complete(0), m_groups(new CArray(sizeof(void*))), m_lines(new CArray(kGridLineLength)),
      m_device(device), m_path{}
{
}

int32_t CGridFile::GroupCount() const
{
    return m_groups ? int32_t(m_groups->count) : 0;
}

CLinkedList* CGridFile::Group(int32_t g) const
{
    return m_groups->PointerAt<CLinkedList>(g);
}

int32_t CGridFile::LineCount() const
{
    return m_lines ? int32_t(m_lines->count) : 0;
}

const char* CGridFile::Line(int32_t i) const
{
    return m_lines->At<char>(i);
}

bool CGridFile::ReadLines(const wchar_t* path)
{
    FILE* file = _wfopen(path, L"rt");
    if (!file)
    {
        return false;
    }
    // Each read takes up to 1023 bytes: a longer line is read as two objects.
    char line[kGridLineLength];
    while (fgets(line, sizeof line, file))
    {
        char element[kGridLineLength] = {};
        strcpy(element, line);
        m_lines->Add(element);
    }
    fclose(file);
    return true;
}

bool CGridFile::Parse()
{
    for (int32_t i = 0; i < LineCount(); ++i)
    {
        CModel* model = new CModel();
        model->m_device = m_device;
        const int32_t group = ParseGridLine(Line(i), model);
        // A refused model belongs to no group, so it is still owned here and has to be deleted.
        if (!AddToGroup(model, group))
        {
            delete model;
        }
    }
    return true;
}

bool CGridFile::AddToGroup(CModel* model, int32_t group)
{
    if (group < 0 || group >= kGridGroupLimit)
    {
        return false;
    }
    // Keeps index equal to group number: with only group 0 present, an object of group 3 adds
    // lists for 1, 2 and 3, and the first two may stay empty.
    while (GroupCount() < group + 1)
    {
        CLinkedList* list = new CLinkedList();
        m_groups->Add(&list);
    }
    Group(group)->Add(model);
    return true;
}

void CGridFile::Release(CModelManager* lists)
{
    for (int32_t g = 0; g < GroupCount(); ++g)
    {
        CLinkedList* group = Group(g);
        while (group->GetCount() > 0)
        {
            CModel* model = static_cast<CModel*>(group->RemoveAt(1));
            CModel* master = model->Master();
            if (master)
            {
                // Without lists the reference is still given back, but the master is left alone.
                if ((master->m_referenceCount -= 1) <= 0 && lists)
                {
                    bool removed = false;
                    {
                        // The lock covers search and removal together; the master is deleted after
                        // it is released, and only if it was found in the list.
                        std::lock_guard<std::mutex> hold(lists->m_lock);
                        for (int32_t i = 1; i <= lists->m_masters->GetCount(); ++i)
                        {
                            if (lists->m_masters->GetAt(i)->data == master)
                            {
                                lists->m_masters->RemoveAt(i);
                                removed = true;
                                break;
                            }
                        }
                    }
                    if (removed)
                    {
                        delete master;
                    }
                }
            }
            delete model;
        }
        group->Destroy();
    }
    delete m_groups;
    delete m_lines;
    // With both pointers null the counts return 0, so a second Release does nothing.
    m_groups = nullptr;
    m_lines = nullptr;
}
