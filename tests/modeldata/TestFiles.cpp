/*
 * Writes text to a temp file, has the model data read it under the Japanese locale and deletes the
 * file as the load returns. Set-up chooses the locale before it creates the model, and tear-down
 * undoes the two in reverse order.
 */
#include "TestFiles.h"

#include <windows.h>

#include <clocale>
#include <cstdio>

CTempFile::CTempFile(const std::string& bytes)
{
    wchar_t folder[MAX_PATH] = {};
    wchar_t name[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    // The 0 makes Windows pick an unused name and create the empty file, which reserves it.
    GetTempFileNameW(folder, L"mdt", 0, name);
    m_path = name;
    FILE* file = _wfopen(name, L"wb");
    if (file)
    {
        fwrite(bytes.data(), 1, bytes.size(), file);
        fclose(file);
    }
}

CTempFile::~CTempFile()
{
    DeleteFileW(m_path.c_str());
}

void JapaneseLocaleTest::SetUp()
{
    ASSERT_NE(_wsetlocale(LC_ALL, L"Japanese"), nullptr);
}

void JapaneseLocaleTest::TearDown()
{
    _wsetlocale(LC_ALL, L"C");
}

void ModelDataTest::SetUp()
{
    JapaneseLocaleTest::SetUp();
    model = new CModelData();
}

void ModelDataTest::TearDown()
{
    model->Clear();
    delete model;
    JapaneseLocaleTest::TearDown();
}

bool ModelDataTest::LoadMdlText(const std::string& text)
{
    CTempFile file(text);
    return model->LoadMdl(file.Path());
}

bool ModelDataTest::LoadAnimationText(const std::string& text, const wchar_t* name)
{
    CTempFile file(text);
    return model->LoadAnimation(file.Path(), name);
}
