/*
 * Turns post-loaded mesh layers into sub-meshes and writes their records. CollectSubMeshes visits
 * layers named label_LOD_n from n = 0 upward, and SplitLayer fans each layer's polygons into
 * triangles split by material. BuildStrips then fills each sub-mesh's strip indices and new-to-old
 * map, which SlotVertex follows back to layer vertices and frames. The writers build the same
 * symbol names separately, so they must agree: pMaterialData names WriteMaterialData's records,
 * and each descriptor's pData names what WriteStripIndices defines. PrimitiveFlags may set the
 * mesh format's Bump, which MaterialDataFlags reads later.
 */
#include "converter/import3d/MeshWriterParts.h"

#include "converter/core/CDatabase.h"
#include "converter/core/CZelWriter.h"
#include "converter/import3d/CMaterial.h"
#include "converter/import3d/CTriStripper.h"
#include "converter/import3d/CdbMesh.h"
#include "converter/import3d/Geometry.h"
#include "converter/import3d/MeshTextures.h"
#include "converter/import3d/RecordOut.h"
#include "core/output/ZOutput.h"
#include "core/output/TextFormat.h"
#include "engine/include/ZelFormat.h"

#include <cstdarg>
#include <cstdio>
#include <unordered_map>

namespace {

// Strip indices are stored in 16 bits.
const int MaxSubMeshVertices = 65536;

// One layer into its sub-meshes: fan triangles, split by material in order of first use.
void SplitLayer(const CdbMesh& mesh, CGeometry& layer, SubMeshList& out)
{
    const std::vector<CVertex*>& verts = layer.Verts.Verts;
    int vertexCount = 0;
    // Counts the leading non-null vertices; anything after the first null is ignored.
    while (vertexCount < static_cast<int>(verts.size()) && verts[vertexCount])
        ++vertexCount;
    // Every vertex is taken to have as many frames as vertex 0; an empty layer counts as one
    // frame.
    const int frames = vertexCount ? verts[0]->FrameCount() : 1;
    std::vector<std::string> names;
    std::unordered_map<std::string, int> slots;
    std::vector<int> triangles; // three corners and the material slot
    triangles.reserve(4 * layer.Polys.size());
    const std::string* lastName = nullptr;
    int slot = -1;
    for (const CPoly* poly : layer.Polys) {
        // Neighbouring polygons mostly share a material: its name is hashed only when it changes.
        if (!lastName || poly->Surface != *lastName) {
            // Looked up before inserting: an insertion makes its entry even when the name is there.
            auto found = slots.find(poly->Surface);
            if (found == slots.end()) {
                // Slots number materials in order of first use: surfaces B, A, B give slots 0, 1,
                // 0.
                found = slots.emplace(poly->Surface, static_cast<int>(names.size())).first;
                names.push_back(poly->Surface);
            }
            slot = found->second;
            lastName = &poly->Surface;
        }
        // Fan from corner 0: a quad 10,11,12,13 gives (10,11,12) and (10,12,13). Polygons with
        // fewer than three corners give no triangles.
        for (size_t k = 2; k < poly->Verts.size(); ++k)
            triangles.insert(triangles.end(), {poly->Verts[0], poly->Verts[k - 1], poly->Verts[k], slot});
    }
    std::vector<std::vector<size_t>> bySlot(names.size());
    // Each entry is the offset of a triangle's four ints, grouped by slot in the original order.
    for (size_t t = 0; t < triangles.size(); t += 4)
        bySlot[triangles[t + 3]].push_back(t);
    // One layer-to-local table for all materials, cleared after each where it was set: a fresh
    // table per material cost the layer's vertex count times its material count.
    std::vector<int> local(names.size() > 1 ? verts.size() : 0, -1);
    for (size_t slot = 0; slot < names.size(); ++slot) {
        std::unique_ptr<SubMesh> sub(new SubMesh());
        sub->Material = names[slot];
        sub->LodDistance = layer.LodDistance;
        sub->Layer = &layer;
        sub->Frames = frames;
        // With one material the layer numbering is kept as it is, including vertices no triangle
        // uses, and local is never read.
        if (names.size() == 1) {
            sub->VertexCount = vertexCount;
            for (int i = 0; i < vertexCount; ++i)
                sub->LocalToLayer.push_back(i);
            for (size_t t = 0; t < triangles.size(); t += 4)
                sub->Triangles.insert(sub->Triangles.end(), {triangles[t], triangles[t + 1], triangles[t + 2]});
        } else {
            for (size_t t : bySlot[slot]) {
                for (int c = 0; c < 3; ++c) {
                    int& number = local[triangles[t + c]];
                    // First use within this material gets the next local number: triangles (7,3,9)
                    // and (3,9,5) give local numbers 0 to 3 and LocalToLayer 7, 3, 9, 5.
                    if (number < 0) {
                        number = sub->VertexCount++;
                        sub->LocalToLayer.push_back(triangles[t + c]);
                    }
                    sub->Triangles.push_back(number);
                }
            }
            // Resets only the entries this material set, leaving the table all -1 for the next
            // material.
            for (int layerVertex : sub->LocalToLayer)
                local[layerVertex] = -1;
        }
        // Checked after building, so an oversized sub-mesh stops the conversion instead of being
        // split.
        if (sub->VertexCount > MaxSubMeshVertices)
            vbail("Mesh %s: layer %s has %d vertices of material %s; one sub-mesh holds at most %d\n", mesh.GetLabel(),
                  layer.Name.c_str(), sub->VertexCount, sub->Material.c_str(), MaxSubMeshVertices);
        out.push_back(std::move(sub));
    }
}

} // namespace

unsigned long MaterialDataFlags(const CFormatSpecifier& bumpSource, const CMaterial& material)
{
    // The material's own flags are kept, and the rest are ORed on.
    unsigned long flags = material.Flags;
    if (CFormatSpecifier::Value(material.Format.Shadow))
        flags |= Constant("MAT_DATA_ALPHA");
    else
        flags |= Constant("MAT_DATA_LIGHT") | Constant("MAT_DATA_WRAP") | Constant("MAT_DATA_BILINEAR");
    if (CFormatSpecifier::Value(material.Format.Additive))
        flags |= Constant("MAT_DATA_ADDITIVE");
    // When the given format has Bump set, no alpha flag is added.
    if (CFormatSpecifier::Value(bumpSource.Bump))
        return flags;
    if (material.Texture) {
        const CFormatSpecifier& texture = TextureFormat(*material.Texture);
        const int alphaBits = texture.GetAlphaBits();
        // One alpha bit, or a maskless ALPHA1 format, gives alpha compare; more bits, or a
        // maskless ALPHA format, gives alpha blending.
        if (alphaBits == 1 || (texture.AlphaMask == 0 && texture.AlphaKind == CPixelFormat::ALPHA1))
            flags |= Constant("MAT_DATA_ALPHA_CMP");
        else if (alphaBits > 1 || (texture.AlphaMask == 0 && texture.AlphaKind == CPixelFormat::ALPHA))
            flags |= Constant("MAT_DATA_ALPHA");
    } else if (material.Alpha < 1.0f) {
        // Without a texture, only the material's own alpha decides; 1 or more means opaque.
        flags |= Constant("MAT_DATA_ALPHA");
    }
    return flags;
}

unsigned long SubMeshFlags(CdbMesh& mesh, const SubMesh& sub, const CMaterial* material)
{
    // The mesh's own format is passed as the bump target, so a bump texture sets Bump on the mesh
    // format.
    unsigned long flags = PrimitiveFlags(mesh, material, mesh.Format);
    if (CFormatSpecifier::Value(sub.Layer->Format.SortAlpha))
        flags |= Constant("VERT_SORT_ALPHA");
    if (CFormatSpecifier::Value(sub.Layer->Format.SortSolid))
        flags |= Constant("VERT_SORT_SOLID");
    return flags;
}

unsigned long PrimitiveFlags(const CdbMesh& mesh, const CMaterial* material, CFormatSpecifier& bumpTarget)
{
    unsigned long flags = 0;
    if (material) {
        if (!material->DoubleSided)
            flags |= Constant(mesh.GetDatabase()->AxisFormat.CullFront ? "PRIM_CULL_FRONT" : "PRIM_CULL_BACK");
        if (CFormatSpecifier::Value(material->Format.ZBuffer))
            flags |= Constant("PRIM_ZBUFFER");
        if (CFormatSpecifier::Value(material->Format.ZWrite))
            flags |= Constant("PRIM_ZWRITES");
        if (material->Texture) {
            const CFormatSpecifier& texture = TextureFormat(*material->Texture);
            if (CFormatSpecifier::Value(texture.Bump)) {
                flags |= Constant("PRIM_BUMPMAP");
                // A side effect on the caller's format. MaterialDataFlags reads this Bump, so the
                // order of WriteSubMeshes and WriteMaterialData changes which alpha flags the
                // material data get.
                CFormatSpecifier::SetModifier(bumpTarget.Bump, true);
            } else if (texture.GetAlphaBits() > 0) {
                // Bump takes precedence: a bump texture never also gets PRIM_TEX_ALPHA.
                flags |= Constant("PRIM_TEX_ALPHA");
            }
        }
    }
    return flags;
}

const CVertex& FrameVertex(const CVertex& base, int frame)
{
    const CVertex* v = &base;
    // Frame 0 is base itself. A frame past the end of the chain gives the last one: frame 5 of a
    // vertex with two chained frames gives the second.
    for (int f = 0; f < frame && v->pNextFrame; ++f)
        v = v->pNextFrame;
    return *v;
}

const CVertex* SlotVertex(const SubMesh& sub, int v, int frame)
{
    // Strip numbering goes back through NewToOld to the sub-mesh's local number, then through
    // LocalToLayer to the layer vertex; an index outside NewToOld, or one mapped to -1, yields
    // nullptr.
    const int old = v < static_cast<int>(sub.NewToOld.size()) ? sub.NewToOld[v] : -1;
    if (old < 0)
        return nullptr;
    return &FrameVertex(*sub.Layer->Verts.Verts[sub.LocalToLayer[old]], frame);
}

SubMeshList CollectSubMeshes(CdbMesh& mesh)
{
    const std::string label = mesh.GetLabel();
    SubMeshList subs;
    for (int n = 0;; ++n) {
        // Stops at the first missing level: with LOD_0, LOD_1 and LOD_3, only the first two are
        // converted.
        CGeometry* layer = mesh.FindGeometry(FormatText("%s_LOD_%d", label.c_str(), n));
        if (!layer) {
            if (n == 0)
                vbail("Error: Expected to find layer data (LOD_0) for some geometry!\nMESH: %s\n", label.c_str());
            break;
        }
        // Bounds come from LOD_0 alone.
        if (n == 0)
            mesh.ComputeBounds(*layer);
        // Sub-meshes of all levels go into one list, level by level.
        SplitLayer(mesh, *layer, subs);
    }
    return subs;
}

void BuildStrips(SubMeshList& subs, int cacheSize, bool join, int maxStripLength)
{
    for (std::unique_ptr<SubMesh>& sub : subs) {
        CTriStripper stripper(sub->VertexCount, sub->Triangles);
        // When Build fails, the sub-mesh's Indices and NewToOld are left as they were.
        if (stripper.Build(cacheSize, join, maxStripLength)) {
            sub->Indices = stripper.Indices();
            sub->NewToOld = stripper.NewToOld();
        }
    }
}

void WriteMeshBounds(RecordOut& record, const CdbMesh& mesh)
{
    const char* const axes[3] = {".X", ".Y", ".Z"};
    const struct {
        const char* Name;
        const float* Values;
    } vectors[] = {
        {"Centroid", mesh.Centroid}, {"Center", mesh.Center}, {"MaxSize", mesh.MaxSize}, {"MinSize", mesh.MinSize}};
    // Writes Centroid.X through MinSize.Z, twelve floats, followed by the two radii.
    for (const auto& vector : vectors)
        for (int a = 0; a < 3; ++a)
            record.Float((std::string(vector.Name) + axes[a]).c_str(), vector.Values[a]);
    record.Float("MaxRadius", mesh.MaxRadius);
    record.Float("MaxRadiusXY", mesh.MaxRadiusXY);
    // A mesh without a collision layer points nowhere rather than at a symbol no file defines.
    const std::string collision = std::string(mesh.GetLabel()) + "_COLLISION";
    // Only checks that an element with that label exists; its kind is not checked.
    record.Pointer("pCollisionData", mesh.GetDatabase()->FindElement(collision.c_str()) ? collision : "");
}

void WriteMeshHead(RecordOut& record, CdbMesh& mesh, size_t subCount, const std::string& firstSub)
{
    WriteMeshBounds(record, mesh);
    record.Unsigned("NumSubs", subCount);
    record.Pointer("pSubs", firstSub);
}

void WriteSubMeshes(CZelWriter& writer, CdbMesh& mesh, const SubMeshList& subs, const char* typeName,
                    const char* subName, const char* descName)
{
    const std::string label = mesh.GetLabel();
    for (size_t s = 0; s < subs.size(); ++s) {
        const SubMesh& sub = *subs[s];
        const CMaterial* material = mesh.FindMaterial(sub.Material.c_str());
        // pBuffers appends descName and 000 to this symbol. That names WriteBufferDescriptors'
        // first record only when subName is _<prefix>Sub_ and descName is _<prefix>Desc_.
        const std::string symbol = FormatText("%s%s%03d", label.c_str(), subName, static_cast<int>(s));
        RecordOut record(writer, typeName, symbol.c_str(), false);
        record.Unsigned("Flags", SubMeshFlags(mesh, sub, material));
        record.Float("LODDepth", sub.LodDistance);
        // Without a material, one material is still counted.
        record.Unsigned("NumMaterials", material ? material->ChainLength() : 1);
        // One index buffer plus one vertex buffer per frame.
        record.Unsigned("NumBuffers", static_cast<unsigned long>(sub.Frames + 1));
        record.Pointer("pMaterialData", FormatText("%s_MatData_%03d", label.c_str(), static_cast<int>(s)));
        record.Pointer("pBuffers", symbol + descName + "000");
    }
}

void WriteMaterialData(CZelWriter& writer, CdbMesh& mesh, const SubMeshList& subs)
{
    const std::string label = mesh.GetLabel();
    const unsigned long key = mesh.LabelKey();
    for (size_t s = 0; s < subs.size(); ++s) {
        CMaterial* material = mesh.FindMaterial(subs[s]->Material.c_str());
        if (!material)
            continue;
        material->MarkUsed();
        std::string symbol = FormatText("%s_MatData_%03d", label.c_str(), static_cast<int>(s));
        // Each material further down the chain gets one more x: _MatData_000, _MatData_000x,
        // _MatData_000xx.
        for (const CMaterial* m = material; m; m = m->Next, symbol += "x") {
            RecordOut record(writer, "MaterialData", symbol.c_str(), false);
            record.Pointer("pMaterial", m->GetSymbol(key));
            record.Unsigned("NormalIndex", 0);
            record.Unsigned("TexCoordIndex", 0);
            // mesh.Format carries any Bump set while the sub-mesh flags were written.
            record.Unsigned("Flags", MaterialDataFlags(mesh.Format, *m));
        }
    }
}

void WriteBufferDescriptors(CZelWriter& writer, const std::string& label, const SubMeshList& subs, const char* prefix,
                            const char* typeName, unsigned long stripKind, unsigned long vertexKind,
                            unsigned long stride,
                            const std::function<void(RecordOut&, const SubMesh&, int frame)>& extra)
{
    for (size_t s = 0; s < subs.size(); ++s) {
        const SubMesh& sub = *subs[s];
        const int si = static_cast<int>(s);
        for (int b = 0; b <= sub.Frames; ++b) {
            RecordOut record(writer, typeName,
                             FormatText("%s_%sSub_%03d_%sDesc_%03d", label.c_str(), prefix, si, prefix, b).c_str(),
                             false);
            // Buffer 0 holds strip indices, and each later buffer holds one frame's vertices.
            const unsigned long elements = b == 0 ? sub.Indices.size() : static_cast<unsigned long>(sub.VertexCount);
            record.Unsigned("Version", b == 0 ? stripKind : vertexKind);
            record.Unsigned("Revision", 0, "unsigned short");
            record.Unsigned("NumElements", elements);
            // Indices take 2 bytes each, so 300 indices give 600; 100 vertices with stride 24 give
            // 2400.
            record.Unsigned("RawSize", elements * (b == 0 ? 2 : stride));
            record.Pointer("pData",
                           FormatText("%s_%sSub_%03d_%sData%03d_000000", label.c_str(), prefix, si, prefix, b));
            // extra receives frame b-1, so frame 0 is the first vertex buffer.
            if (b > 0 && extra)
                extra(record, sub, b - 1);
        }
    }
}

void WriteStripIndices(CZelWriter& writer, const std::string& label, const SubMeshList& subs, const char* prefix)
{
    // Strip data goes to the temporary segment.
    writer.SelectSegment(ZelFormat::kSegTemp);
    for (size_t s = 0; s < subs.size(); ++s) {
        // With 0 and 0 this gives descriptor 0's pData, for example
        // label_PSub_000_PData000_000000.
        const std::string symbol =
            FormatText("%s_%sSub_%03d_%sData%03d_%06d", label.c_str(), prefix, static_cast<int>(s), prefix, 0, 0);
        writer.DefineSymbol(symbol.c_str(), nullptr, false, 0);
        // Each index is narrowed to unsigned short before writing, two bytes apiece as RawSize
        // counts them.
        std::vector<unsigned short> indices(subs[s]->Indices.begin(), subs[s]->Indices.end());
        writer.WriteData(indices.data(), 2, static_cast<unsigned long>(indices.size()), "strip indices");
    }
}
