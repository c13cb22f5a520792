// Walks over the grid objects of the scene's grid-file list: every model of every group of every grid
// file, grid files in list order, groups in index order. The caller holds the model-list lock.
#pragma once

#include "field/CGridFile.h"
#include "field/ModelWalk.h"

// Calls visit(CModel*) for every grid object; with completeOnly, only those of complete grid files.
template <typename Visit> void ForEachGridObject(CLinkedList* gridFiles, bool completeOnly, Visit visit)
{
    ForEachEntry<CGridFile>(gridFiles,
                            [&](CGridFile* file)
                            {
                                if (completeOnly && !file->IsComplete())
                                {
                                    return;
                                }
                                for (int32_t g = 0; g < file->GroupCount(); ++g)
                                {
                                    ForEachEntry<CModel>(file->Group(g), visit);
                                }
                            });
}
