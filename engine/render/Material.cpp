/*
 * Describes Material and MaterialData to the packed-data loader and merges override records into a
 * material. The static asserts tie each struct's size to its rhu counterpart. The layouts mark
 * which words are pointers: a material's effect record and two textures, and a slot's material
 * array, whose length is computed from the slot itself.
 */
#include "engine/render/Material.h"

#include "engine/include/RhuTypes.h"
#include "engine/render/CRendTexture.h"
#include "engine/zel/ZelRecordWords.h"

static_assert(sizeof(Material) == sizeof(rhu::Material), "Material differs from the record header");
static_assert(sizeof(MaterialData) == sizeof(rhu::MaterialData), "MaterialData differs from the record header");
static_assert(sizeof(MaterialEffect) == sizeof(rhu::MaterialEffect), "MaterialEffect differs from the record header");

const ZelWords::Layout MaterialWords{
    "Material",
    sizeof(Material),
    {ZEL_WORD(Material, Effect, ZelWords::DataOf(sizeof(MaterialEffect))),
     ZEL_WORD(Material, pTexture, ZelWords::RecordOf<CRendTexture>("CRendTexture")),
     ZEL_WORD(Material, pDetailMap, ZelWords::RecordOf<CRendTexture>("CRendTexture"))}};

// A slot draws its default variant when it names one past its count.
const ZelWords::Layout MaterialSlotWords{
    "MaterialData",
    sizeof(MaterialData),
    {ZEL_WORD(MaterialData, pMaterial,
              ZelWords::DataOf(sizeof(Material))
                  .CountedBy([](const void* slot) -> uint64_t {
                      const MaterialData& s = *static_cast<const MaterialData*>(slot);
                      // Example: NumMaterials 3 with DefaultMaterial 5 gives 6 materials;
                      // NumMaterials 3 with DefaultMaterial 1 gives 3.
                      return s.NumMaterials > s.DefaultMaterial ? s.NumMaterials : s.DefaultMaterial + 1u;
                  })
                  .Of(MaterialWords)
                  .Written())}};

namespace {

void Scale(CVector& v, const CVector& by)
{
    v.x *= by.x;
    v.y *= by.y;
    v.z *= by.z;
}

} // namespace

void Material::ApplyOverride(const Material& o)
{
    const unsigned long f = o.Flags;
    // The end mark is never copied into the material. Replacements run before multiplications, so
    // an entry with both alpha bits and Alpha 0.5 leaves Alpha at 0.25.
    Flags |= f & ~LAST_OVERRIDE;
    if (f & REPLACE_AMBIENT)
        Ambient = o.Ambient;
    if (f & REPLACE_EMISSIVE)
        Emissive = o.Emissive;
    if (f & REPLACE_DIFFUSE)
        Diffuse = o.Diffuse;
    if (f & REPLACE_SPECULAR)
        Specular = o.Specular;
    if (f & REPLACE_ALPHA)
        Alpha = o.Alpha;
    if (f & REPLACE_TEXTURE)
        pTexture = o.pTexture;
    if (f & REPLACE_SCROLL) {
        UScroll = o.UScroll;
        VScroll = o.VScroll;
    }
    if (f & MULTIPLY_AMBIENT)
        Scale(Ambient, o.Ambient);
    if (f & MULTIPLY_EMISSIVE)
        Scale(Emissive, o.Emissive);
    if (f & MULTIPLY_DIFFUSE)
        Scale(Diffuse, o.Diffuse);
    if (f & MULTIPLY_SPECULAR)
        Scale(Specular, o.Specular);
    if (f & MULTIPLY_ALPHA)
        Alpha *= o.Alpha;
    if (f & MULTIPLY_SCROLL) {
        UScroll *= o.UScroll;
        VScroll *= o.VScroll;
    }
    // The effect is taken from any override that has one, whatever its flags.
    if (o.Effect)
        Effect = o.Effect;
}

void Material::ApplyOverrides(const Material* o)
{
    // A list without its end mark stops after this many records.
    for (int n = 0; o && n < 256; ++o, ++n) {
        if (o->Name == 0 || o->Name == Name)
            ApplyOverride(*o);
        // The marked entry is applied before the loop stops; a null list applies nothing.
        if (o->Flags & LAST_OVERRIDE)
            break;
    }
}
