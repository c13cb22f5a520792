// COLLADA import: the driver, images and materials.

#include "modeldata/ColladaText.h"
#include "modeldata/ModelData.h"

#include <cwchar>
#include <memory>
#include <unordered_map>
#include <vector>

using namespace collada;

namespace
{
// The model id: the last piece of the path without ".dae", split at slashes, backslashes and line
// feeds, empty pieces skipped.
std::wstring IdFromPath(const wchar_t* path)
{
    std::wstring rest(path);
    if (rest.size() >= 4 && rest.compare(rest.size() - 4, 4, L".dae") == 0)
    {
        rest.resize(rest.size() - 4);
    }
    size_t end = rest.size();
    while (end > 0)
    {
        size_t start = rest.find_last_of(L"/\\\n", end - 1);
        start = start == std::wstring::npos ? 0 : start + 1;
        if (start < end)
        {
            return rest.substr(start, end - start);
        }
        end = start - 1;
    }
    return std::wstring();
}

// The texture id an effect's diffuse texture leads to through its sampler and surface parameters.
// Leaves textureId as it is when a parameter is missing.
bool ReadEffectTexture(const CXmlNode& effect, wchar_t (&textureId)[kTextLength])
{
    CXmlNode texture;
    if (!OptionalFirst(effect, L"profile_COMMON/technique/phong/diffuse/texture", texture))
    {
        return false;
    }
    if (texture.IsNull() &&
        !OptionalFirst(effect, L"profile_COMMON/technique/lambert/diffuse/texture", texture))
    {
        return false;
    }
    if (texture.IsNull())
    {
        return true;
    }
    std::wstring samplerSid;
    std::wstring expression;
    CXmlNode source;
    if (!RequiredAttribute(texture, L"texture", samplerSid) ||
        !BuildExpression(L"profile_COMMON/newparam[@sid='", samplerSid, L"']/sampler2D/source", expression) ||
        !OptionalFirst(effect, expression.c_str(), source))
    {
        return false;
    }
    if (source.IsNull())
    {
        return true;
    }
    std::wstring surfaceSid;
    CXmlNode surface;
    if (!BoundedText(source, surfaceSid) ||
        !BuildExpression(L"profile_COMMON/newparam[@sid='", surfaceSid, L"']/surface/init_from",
                         expression) ||
        !OptionalFirst(effect, expression.c_str(), surface))
    {
        return false;
    }
    if (surface.IsNull())
    {
        return true;
    }
    std::wstring image;
    return BoundedText(surface, image) && CopyText(textureId, image.c_str());
}

// Up to four numbers of the diffuse colour; components without a number keep their value.
bool ReadEffectColour(const CXmlNode& effect, float (&diffuse)[4])
{
    CXmlNode colour;
    if (!OptionalFirst(effect, L"profile_COMMON/technique/phong/diffuse/color", colour))
    {
        return false;
    }
    if (colour.IsNull() && !OptionalFirst(effect, L"profile_COMMON/technique/lambert/diffuse/color", colour))
    {
        return false;
    }
    if (colour.IsNull())
    {
        return true;
    }
    std::wstring text;
    if (!BoundedText(colour, text))
    {
        return false;
    }
    std::vector<float> values = ReadFloats(Narrow(text, kMaxText), 4);
    for (size_t i = 0; i < values.size(); ++i)
    {
        diffuse[i] = values[i];
    }
    return true;
}
} // namespace

bool CModelData::LoadDae(const wchar_t* path)
{
    CXmlDocument document;
    if (!document.Create() || !path)
    {
        return false;
    }
    // The path must fit a text field; one that does not is treated as a file that cannot be opened.
    // It goes to the DOM as UTF-16 unchanged, so names outside the locale's code page still open.
    bool fits = SetFolderFromPath(path);
    if (!fits || !document.Load(path))
    {
        return false;
    }
    if (!CopyText(id, IdFromPath(path).c_str()))
    {
        return false;
    }
    // Skins find their geometries, joints the bones the skins made, bindings the geometries, and
    // animation channels the bones by the ids the joints gave them.
    return ReadDaeImages(document) && ReadDaeMaterials(document) && ReadDaeGeometries(document) &&
           ReadDaeControllers(document) && ReadDaeJoints(document) && ReadDaeMaterialBindings(document) &&
           ReadDaeAnimations(document);
}

bool CModelData::ReadDaeImages(CXmlDocument& document)
{
    return ForEachNode(document, L"COLLADA/library_images/image",
                       [&](const CXmlNode& image)
                       {
                           CXmlNode initFrom;
                           std::wstring textureId;
                           std::wstring fileName;
                           if (!RequiredAttribute(image, L"id", textureId) ||
                               !RequiredFirst(image, L"init_from", initFrom) ||
                               !BoundedText(initFrom, fileName))
                           {
                               return false;
                           }
                           std::unique_ptr<CTextureData> texture(new CTextureData());
                           CopyText(texture->textureId, textureId.c_str());
                           CopyText(texture->imageFileName, fileName.c_str());
                           return AddOwned(textures, texture);
                       });
}

bool CModelData::ReadDaeMaterials(CXmlDocument& document)
{
    // The effects by id, once, each id with its effects in document order: what the expression
    // "COLLADA/library_effects/effect[@id='...']" selects for each material, without a query from the
    // document's root for every material.
    std::unordered_map<std::wstring, std::vector<CXmlNode>> effects;
    CXmlNodeList effectNodes;
    if (!SelectAll(document, L"COLLADA/library_effects/effect", effectNodes))
    {
        return false;
    }
    for (long i = 0; i < effectNodes.Length(); ++i)
    {
        CXmlNode effect;
        std::wstring effectId;
        bool present = false;
        if (!effectNodes.Item(i, effect) ||
            !OptionalAttribute(effect, L"id", effectId, present, std::wstring::npos))
        {
            return false;
        }
        if (present)
        {
            effects[effectId].push_back(std::move(effect));
        }
    }
    return ForEachNode(
        document, L"COLLADA/library_materials/material",
        [&](const CXmlNode& element)
        {
            CXmlNode instance;
            std::wstring name;
            std::wstring effectId;
            std::wstring expression;
            // The expression the effect id makes must be one the service takes: it is as long as it
            // would be, and an apostrophe in the id breaks it.
            if (!RequiredAttribute(element, L"id", name) ||
                !RequiredFirst(element, L"instance_effect", instance) ||
                !RequiredReference(instance, L"url", effectId) ||
                !BuildExpression(L"COLLADA/library_effects/effect[@id='", effectId, L"']", expression) ||
                effectId.find_first_of(std::wstring(L"'\0", 2)) != std::wstring::npos)
            {
                return false;
            }
            std::unique_ptr<CMaterial> material(new CMaterial());
            CopyText(material->name, name.c_str());
            auto found = effects.find(effectId);
            if (found != effects.end())
            {
                for (const CXmlNode& effect : found->second)
                {
                    if (!ReadEffectTexture(effect, material->textureId) ||
                        !ReadEffectColour(effect, material->diffuse))
                    {
                        return false;
                    }
                }
            }
            return AddOwned(materials, material);
        });
}
