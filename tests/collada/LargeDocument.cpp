/*
 * Builds the text of a COLLADA document in memory, one library after another, from the counts in a
 * shape. Ids are made of a letter and a loop number, so a reference to another record can be
 * computed by modulo arithmetic without keeping a list of what was written. Effects, geometries
 * and joints are used as divisors, so they must be above zero when there are materials or scenes.
 * Cross references follow from the counts too: scene nodes bind m0 and m1, and channel i needs the
 * node of scene i.
 */
#include "LargeDocument.h"

LargeDocumentShape LargeDocumentAt(int scale)
{
    // The values follow the field order of the struct. Scale 100 gives 100 effects, 100 materials,
    // 25 geometries, 8 joints, 100 scenes and 100 channels. At scale 3 the division gives 0 and is
    // raised to 1, because the skin refers to g0 and the scenes take a remainder by the geometry
    // count.
    return LargeDocumentShape{scale, scale, scale / 4 > 0 ? scale / 4 : 1, 8, scale, scale};
}

std::string MakeLargeDocument(const LargeDocumentShape& shape)
{
    auto n = [](int i) { return std::to_string(i); };
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<COLLADA "
                       "xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n";
    text += "<library_effects>\n";
    // In reverse order, so that no material finds its effect at the place of its own number.
    for (int i = shape.effects - 1; i >= 0; --i)
    {
        text += "<effect id=\"fx" + n(i) + "\"><profile_COMMON>";
        if (i % 10 == 0)
        {
            // The texture is reached in steps: the sampler names the surface by its sid, and the
            // surface holds the image name. Effects 0, 10, 20 and so on get this chain.
            text += "<newparam sid=\"surface\"><surface type=\"2D\"><init_from>img" + n(i) +
                    "</init_from></surface></newparam><newparam sid=\"sampler\"><sampler2D><source>surface"
                    "</source></sampler2D></newparam>";
        }
        text += "<technique sid=\"common\"><phong><diffuse><color>" + n(i) +
                " 0.5 0.25 1</color></diffuse></phong>";
        if (i % 10 == 0)
        {
            // This second shading element comes after the phong one, so these effects carry both a
            // colour and a texture as diffuse.
            text += "<lambert><diffuse><texture texture=\"sampler\" texcoord=\"uv\"/></diffuse></lambert>";
        }
        text += "</technique></profile_COMMON></effect>\n";
    }
    // The two effects share an id but differ in colour, so the colour a material ends up with
    // tells which of them was picked.
    for (const char* colour : {"1 1 1 1", "2 2 2 2"})
    {
        text +=
            std::string(
                "<effect id=\"fxdup\"><profile_COMMON><technique sid=\"common\"><phong><diffuse><color>") +
            colour + "</color></diffuse></phong></technique></profile_COMMON></effect>\n";
    }
    text += "</library_effects>\n";
    for (int i = 0; i < shape.materials; ++i)
    {
        // With 100 effects, material 15 refers to 105 mod 100, which is fx5. Steps of 7 keep the
        // references from running in the order of the materials.
        text += "<library_materials><material id=\"m" + n(i) + "\"><instance_effect url=\"#fx" +
                n((7 * i) % shape.effects) + "\"/></material></library_materials>\n";
    }
    text += "<library_materials><material id=\"mdup\"><instance_effect url=\"#fxdup\"/></material>"
            "<material id=\"mnone\"><instance_effect url=\"#fxmissing\"/></material></library_materials>\n";

    text += "<library_geometries>\n";
    for (int g = 0; g < shape.geometries; ++g)
    {
        // The triangle list points to the vertices element, that to the position source, and that
        // to the float array. The one point is index 0, so all three corners use it and the
        // indices stay in range.
        text += "<geometry id=\"g" + n(g) + "\"><mesh><source id=\"p" + n(g) + "\"><float_array id=\"f" +
                n(g) + "\" count=\"3\">0 0 0</float_array><technique_common><accessor source=\"#f" + n(g) +
                "\" count=\"1\" stride=\"3\"/></technique_common></source><vertices id=\"v" + n(g) +
                "\"><input semantic=\"POSITION\" source=\"#p" + n(g) +
                "\"/></vertices><triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v" + n(g) +
                "\" offset=\"0\"/><p>0 0 0</p></triangles></mesh></geometry>\n";
    }
    text += "</library_geometries>\n";

    std::string names;
    std::string binds;
    for (int j = 0; j < shape.joints; ++j)
    {
        names += (j ? " j" : "j") + n(j);
        // Sixteen numbers per joint; the thirteenth is the joint number, which makes each matrix
        // recognisable.
        binds += "1 0 0 0 0 1 0 0 0 0 1 0 " + n(j) + " 0 0 1 ";
    }
    // Eight joints give a matrix array of 128 numbers. The single vertex of g0 gets one influence:
    // the pair 0 0 means joint 0 with weight 0 of the array, whose value is 1.
    text +=
        "<library_controllers><controller id=\"skin\"><skin source=\"#g0\"><source id=\"names\"><Name_array "
        "id=\"na\" count=\"" +
        n(shape.joints) + "\">" + names +
        "</Name_array></source><source "
        "id=\"binds\"><float_array id=\"ba\" count=\"" +
        n(16 * shape.joints) + "\">" + binds +
        "</float_array></source><source id=\"weights\"><float_array id=\"wa\" count=\"1\">1</float_array>"
        "</source><joints><input semantic=\"JOINT\" source=\"#names\"/><input semantic=\"INV_BIND_MATRIX\" "
        "source=\"#binds\"/></joints><vertex_weights count=\"1\"><input semantic=\"JOINT\" source=\"#names\" "
        "offset=\"0\"/><input semantic=\"WEIGHT\" source=\"#weights\" offset=\"1\"/><vcount>1</vcount>"
        "<v>0 0</v></vertex_weights></skin></controller></library_controllers>\n";

    text += "<library_visual_scenes>\n";
    for (int i = 0; i < shape.scenes; ++i)
    {
        // With 8 joints, scene 7 has joint j7 on its outer node and j0 on the inner one, since 8
        // mod 8 is 0. The matrix carries the sid that the animation channels name in their
        // targets.
        text += "<visual_scene id=\"vs" + n(i) + "\"><node id=\"n" + n(i) + "\" sid=\"j" +
                n(i % shape.joints) + "\" type=\"JOINT\"><matrix sid=\"transform\">1 0 0 0 0 1 0 0 0 0 1 0 " +
                n(i) + " 0 0 1</matrix><instance_geometry url=\"#g" + n(i % shape.geometries) +
                "\"><bind_material><technique_common><instance_material symbol=\"a\" target=\"#m0\"/>"
                "<instance_material symbol=\"b\" target=\"#m1\"/></technique_common></bind_material>"
                "</instance_geometry><node id=\"c" +
                n(i) + "\" sid=\"j" + n((i + 1) % shape.joints) +
                "\" type=\"JOINT\"/></node></visual_scene>\n";
    }
    text += "</library_visual_scenes>\n";

    text += "<library_animations>\n";
    const std::string identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    for (int i = 0; i < shape.channels; ++i)
    {
        // The key times are 0 and i, so the two keys of animation 0 coincide. The output holds 32
        // numbers, one identity matrix of 16 for each key.
        text += "<animation id=\"a" + n(i) + "\"><source id=\"t" + n(i) + "\"><float_array id=\"ta" + n(i) +
                "\" count=\"2\">0 " + n(i) + "</float_array></source><source id=\"o" + n(i) +
                "\"><float_array id=\"oa" + n(i) + "\" count=\"32\">" + identity + " " + identity +
                "</float_array></source><sampler id=\"s" + n(i) + "\"><input semantic=\"INPUT\" source=\"#t" +
                n(i) + "\"/><input semantic=\"OUTPUT\" source=\"#o" + n(i) +
                "\"/></sampler><channel source=\"#s" + n(i) + "\" target=\"n" + n(i) +
                "/transform\"/></animation>\n";
    }
    text += "</library_animations>\n</COLLADA>\n";
    return text;
}
