/*
 * Builds PC meshes from packed records, where each sub-mesh holds an index buffer at pBuffers[0]
 * followed by one vertex buffer per morph frame, and draws them with Direct3D 9. The constructor
 * first checks a file's sub-meshes, then copies their buffer data into managed device buffers,
 * then drops the pointers to that data. The static counters of live buffers go up in CreateBuffers
 * and down in ReleaseBuffers, which the destructor calls. Render gets the world matrix and the
 * drawn record from the workspace. DrawSubMesh then builds one DrawState per visible material and
 * queues it on either the solid draw list or the depth-keyed effect list.
 */
#include "engine/render/CRendPCXMesh.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/include/RhuTypes.h"
#include "engine/render/CLightTree.h"
#include "engine/render/CRendTexture.h"
#include "engine/render/CRendWorkspace.h"
#include "engine/render/CRender.h"
#include "engine/render/CRenderDevice.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/ZelRecordWords.h"

// Only the sizes are compared; the loaded record bytes are used as the object itself.
static_assert(sizeof(CRendPCXMesh) == sizeof(rhu::CRendPCXMesh), "CRendPCXMesh differs from the record header");

ZEL_REGISTER_RECORD(CRendPCXMesh);

namespace {

// The parts a mesh reads after it is built (sub-meshes, buffer descriptors, material slots and
// materials) last as long as the mesh and lie clear of every record: the mesh writes into them
// (its device buffers, the data it lets go of). Buffer data, which the format places in the
// temporary segment, is read only while the mesh is built.
const ZelWords::Layout kBufferWords{
    "PCXBufferDesc",
    sizeof(rhu::PCXBufferDesc),
    {ZEL_WORD(rhu::PCXBufferDesc, pData,
              ZelWords::DataOf(1).Counted(ZEL_MEMBER(rhu::PCXBufferDesc, RawSize)).ReadWhileBuilt())}};
// Both words are marked Written because, once the mesh is built, it stores pUsedMaterial into the
// slots and pDXHandle and a null pData into the descriptors.
const ZelWords::Layout kSubMeshWords{"PCXSubMesh",
                                     sizeof(rhu::PCXSubMesh),
                                     {ZEL_WORD(rhu::PCXSubMesh, pMaterialData,
                                               ZelWords::DataOf(sizeof(MaterialData))
                                                   .Counted(ZEL_MEMBER(rhu::PCXSubMesh, NumMaterials))
                                                   .Of(MaterialSlotWords)
                                                   .Written()),
                                      ZEL_WORD(rhu::PCXSubMesh, pBuffers,
                                               ZelWords::DataOf(sizeof(rhu::PCXBufferDesc))
                                                   .Counted(ZEL_MEMBER(rhu::PCXSubMesh, NumBuffers))
                                                   .Of(kBufferWords)
                                                   .Written())}};
// The base mesh's words come first, then pSubs, whose count is NumSubs.
const ZelWords::Layout kPCXMeshWords{"CRendPCXMesh", sizeof(CRendPCXMesh), [] {
                                         std::vector<ZelWords::Word> words = CRendBaseMesh::MeshWords();
                                         words.push_back(ZEL_WORD(CRendPCXMesh, pSubs,
                                                                  ZelWords::DataOf(sizeof(rhu::PCXSubMesh))
                                                                      .Counted(ZEL_MEMBER(CRendPCXMesh, NumSubs))
                                                                      .Of(kSubMeshWords)
                                                                      .Written()));
                                         return words;
                                     }()};

} // namespace
ZEL_RECORD_WORDS(CRendPCXMesh, kPCXMeshWords);

// These count device buffers that have been created and not yet released; each increment in
// CreateBuffers is matched by a decrement in ReleaseBuffers, with or without a device.
int CRendPCXMesh::LiveVertexBuffers = 0;
int CRendPCXMesh::LiveIndexBuffers = 0;

namespace {

// Effects are recognised by comparing MaterialEffect::Name with the CRC of these names.
const unsigned long kShellKey = CCRC32::GetCRC("Effect_Shell");
const unsigned long kEnvironmentKey = CCRC32::GetCRC("Effect_UVGen_Environment");
// Each element of a kVertexData buffer is one PCXBufferV01, and CheckSubMesh requires RawSize to
// cover NumElements of them.
const unsigned long kVertexStride = sizeof(rhu::PCXBufferV01);
// A morph fraction at or below this is treated as no blend, so the non-morph path is taken.
const float kMorphThreshold = 0.0001f;

// Sub-mesh flags.
enum : unsigned long {
    SUB_DEPTH_TEST = 0x01,
    SUB_DEPTH_WRITE = 0x02,
    SUB_CULL_BACK = 0x200,
    SUB_CULL_FRONT = 0x400,
    // In DrawSubMesh, SUB_SORT_SOLID puts even blended materials on the solid list, and it wins
    // over SUB_SORT_ALPHA, which sends otherwise opaque materials to the effect list.
    SUB_SORT_SOLID = 0x10000,
    SUB_SORT_ALPHA = 0x20000,
};

MaterialData* MaterialsOf(rhu::PCXSubMesh& sub) { return reinterpret_cast<MaterialData*>(sub.pMaterialData); }

} // namespace

// What a file gives is checked before anything is built from it: a sub-mesh whose values the
// engine cannot draw (a material slot without variants, indices past its vertices) is not drawn.
// Where its parts lie and what they lead to, its words' declarations say.
bool CRendPCXMesh::CheckSubMesh(const rhu::PCXSubMesh& sub, int index) const
{
    // This logs the mesh label, the sub-mesh index and the reason, and returns false so that each
    // check can return its result directly.
    auto refuse = [&](const char* what) {
        std::printf("Mesh %s, sub-mesh %d: %s; it is not drawn\n", MeshLabel(this), index, what);
        return false;
    };
    const MaterialData* slots = reinterpret_cast<const MaterialData*>(sub.pMaterialData);
    // DrawSubMesh indexes pMaterial by the viewport's variant, so a slot with a null array is
    // refused.
    for (int m = 0; m < sub.NumMaterials; ++m)
        if (!slots[m].pMaterial)
            return refuse("a material slot without materials");
    // This holds the smallest NumElements of any vertex buffer, or -1 until one is seen. Every
    // frame shares the single index buffer, so indices must fit the shortest frame. With no vertex
    // buffer, any index at all is refused, since even 0 >= -1.
    long vertices = -1;
    for (int b = 0; b < sub.NumBuffers; ++b) {
        const rhu::PCXBufferDesc& d = sub.pBuffers[b];
        // Colour vertices are written for other targets; this renderer makes no device buffer of them.
        if (d.Version == rhu::PCXBUF_COLORVERTS)
            return refuse("its vertices are colour vertices (Meshformat ColorVerts), which this engine does not draw");
        if (d.NumElements < 0 || (d.RawSize > 0 && !d.pData))
            return refuse("a buffer without its data");
        // The unit is the vertex stride or 2 bytes per 16-bit index; other versions use 0, which
        // always passes the size check. For example, 300 indices need 600 bytes, so a RawSize of
        // 598 is refused.
        const unsigned long unit = d.Version == kVertexData ? kVertexStride : d.Version == kIndexData ? 2 : 0;
        // The product is formed in 64 bits so that a large NumElements cannot wrap around.
        if (static_cast<unsigned long long>(d.NumElements) * unit > static_cast<unsigned long>(d.RawSize))
            return refuse("a buffer with fewer bytes than its elements need");
        if (d.Version == kVertexData && (vertices < 0 || d.NumElements < vertices))
            vertices = d.NumElements;
    }
    // This second pass runs only once the minimum vertex count over all frames is known.
    for (int b = 0; b < sub.NumBuffers; ++b) {
        const rhu::PCXBufferDesc& d = sub.pBuffers[b];
        if (d.Version != kIndexData)
            continue;
        const unsigned short* indices = static_cast<const unsigned short*>(d.pData);
        for (long i = 0; i < d.NumElements; ++i)
            if (indices[i] >= vertices)
                return refuse("an index past the vertices");
    }
    return true;
}

CRendPCXMesh::CRendPCXMesh()
{
    // Records built outside a loaded file are neither checked nor stripped of their buffer data.
    const bool fromFile = CZelFile::IsLoadedData(this, sizeof *this);
    for (int s = 0; s < NumSubs; ++s) {
        rhu::PCXSubMesh& sub = pSubs[s];
        // The order matters: CreateBuffers copies from pData, so ForgetBufferData must come after
        // it. It also runs before NumBuffers is zeroed, so a refused sub-mesh loses its pointers
        // as well. Zeroing NumBuffers then makes DrawSubMesh, which needs at least 2 buffers, and
        // ReleaseBuffers skip that sub-mesh.
        const bool drawn = !fromFile || CheckSubMesh(sub, s);
        if (drawn)
            CreateBuffers(sub);
        if (fromFile)
            ForgetBufferData(sub);
        if (!drawn)
            sub.NumBuffers = 0;
    }
}

// Buffer data, which the format places in the temporary segment, is copied into the device's
// buffers while the mesh is built and never read again, drawn or not: once built, the mesh's
// descriptors lead to it no more, as a texture's lead to its pixels no more.
void CRendPCXMesh::ForgetBufferData(rhu::PCXSubMesh& sub)
{
    // After this, no descriptor leads to its source bytes, so CreateBuffers must not be run again
    // on this sub-mesh.
    for (int b = 0; b < sub.NumBuffers; ++b)
        sub.pBuffers[b].pData = nullptr;
}

CRendPCXMesh::~CRendPCXMesh()
{
    // A refused sub-mesh has NumBuffers 0 and releases nothing.
    for (int s = 0; s < NumSubs; ++s)
        ReleaseBuffers(pSubs[s]);
}

void CRendPCXMesh::CreateBuffers(rhu::PCXSubMesh& sub)
{
    // Without a device, every handle is cleared and nothing is counted.
    IDirect3DDevice9* device = CRenderer::GetDevice().GetDevice();
    for (int b = 0; b < sub.NumBuffers; ++b) {
        rhu::PCXBufferDesc& d = sub.pBuffers[b];
        // The handle is cleared first, so a buffer that fails to be created leaves null, which
        // ReleaseBuffers skips and a DrawState receives as no buffer.
        d.pDXHandle = nullptr;
        if (!device || d.RawSize <= 0 || (d.Version != kVertexData && d.Version != kIndexData))
            continue;
        void* bits = nullptr;
        if (d.Version == kVertexData) {
            IDirect3DVertexBuffer9* buffer = nullptr;
            if (device->CreateVertexBuffer(d.RawSize, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &buffer, nullptr) !=
                D3D_OK)
                continue;
            // If Lock fails, the buffer is still kept and counted, but it is left unfilled.
            if (buffer->Lock(0, 0, &bits, 0) == D3D_OK) {
                std::memcpy(bits, d.pData, d.RawSize);
                buffer->Unlock();
            }
            d.pDXHandle = buffer;
            ++LiveVertexBuffers;
        } else {
            IDirect3DIndexBuffer9* buffer = nullptr;
            if (device->CreateIndexBuffer(d.RawSize, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &buffer,
                                          nullptr) != D3D_OK)
                continue;
            if (buffer->Lock(0, 0, &bits, 0) == D3D_OK) {
                std::memcpy(bits, d.pData, d.RawSize);
                buffer->Unlock();
            }
            d.pDXHandle = buffer;
            ++LiveIndexBuffers;
        }
    }
}

void CRendPCXMesh::ReleaseBuffers(rhu::PCXSubMesh& sub)
{
    // Without a device its buffers went with it.
    const bool device = CRenderer::GetDevice().GetDevice() != nullptr;
    for (int b = 0; b < sub.NumBuffers; ++b) {
        rhu::PCXBufferDesc& d = sub.pBuffers[b];
        if (!d.pDXHandle)
            continue;
        if (d.Version == kVertexData) {
            // The counter is decremented even without a device, which keeps it paired with the
            // increment made in CreateBuffers.
            if (device)
                static_cast<IDirect3DVertexBuffer9*>(d.pDXHandle)->Release();
            --LiveVertexBuffers;
        } else if (d.Version == kIndexData) {
            if (device)
                static_cast<IDirect3DIndexBuffer9*>(d.pDXHandle)->Release();
            --LiveIndexBuffers;
        }
        d.pDXHandle = nullptr;
    }
}

void CRendPCXMesh::Render(CRender* render)
{
    CRendWorkspace* workspace = render->GetWorkspace();
    CMatrix* world = nullptr;
    CRender* drawn = nullptr;
    // drawn is required because its lerp value gives the morph frame.
    if (!workspace || !workspace->Prepare(&world, &drawn) || !world || !drawn)
        return;
    const CVector4 white(1.0f, 1.0f, 1.0f, 1.0f);
    // When the render supplies no colour, white is used, which leaves the material colours and
    // alpha unchanged.
    const CVector4& colour = render->GetColour() ? *render->GetColour() : white;
    // The translation held in these members gives the point used both for the light lookup and for
    // the view depth.
    const CVector position(world->m12, world->m13, world->m14);
    for (int s = 0; s < NumSubs; ++s)
        DrawSubMesh(pSubs[s], *world, drawn->GetLerpValue(), render->GetMaterialList(), colour, position,
                    render->GetMergedPriority());
}

namespace {

CVector Times(const CVector& v, const CVector4& c) { return CVector(v.x * c.x, v.y * c.y, v.z * c.z); }

// Render flags and cull flags of one material of a sub-mesh.
void ChooseFlags(DrawState& state, unsigned long subFlags, const Material& m, const MaterialData& slot, float alpha)
{
    const unsigned long mf = m.Flags;
    // Only the depth bits are taken from the sub-mesh flags; the material may clear them again
    // below.
    unsigned long flags = subFlags & (DRAW_DEPTH_TEST | DRAW_DEPTH_WRITE);
    if ((mf & (Material::REPLACE_ALPHA | Material::MULTIPLY_ALPHA)) || (slot.Flags & MaterialData::ALPHA) ||
        alpha < 1.0f)
        flags |= DRAW_ALPHA_BLEND;
    if (slot.Flags & MaterialData::ALPHA_TEST)
        flags |= DRAW_ALPHA_TEST;
    if (slot.Flags & MaterialData::WRAP)
        flags |= DRAW_WRAP;
    if ((mf & Material::ADDITIVE) || (slot.Flags & MaterialData::ADDITIVE))
        flags |= DRAW_ADDITIVE;
    if (mf & Material::NO_DEPTH_TEST)
        flags &= ~static_cast<unsigned long>(DRAW_DEPTH_TEST);
    if (mf & Material::NO_DEPTH_WRITE)
        flags &= ~static_cast<unsigned long>(DRAW_DEPTH_WRITE);
    // The global render mask can remove any flag chosen above.
    state.RenderFlags = flags & CRenderer::GetRenderMask();
    // Culling comes from the sub-mesh's cull bits unless the material sets NO_CULL.
    state.CullFlags = (mf & Material::NO_CULL) ? 0 : subFlags & (CULL_CLOCKWISE | CULL_COUNTER_CLOCKWISE);
    const float ref = m.Alpha * 255.0f;
    // The reference is clamped to 0..255 and truncated: an Alpha of 0.5 gives 127, 2.0 gives 255
    // and -1 gives 0.
    state.AlphaRef = static_cast<DWORD>(ref <= 0.0f ? 0.0f : ref >= 255.0f ? 255.0f : ref);
}

} // namespace

void CRendPCXMesh::DrawSubMesh(rhu::PCXSubMesh& sub, const CMatrix& world, float frame, const Material* overrides,
                               const CVector4& colour, const CVector& position, unsigned long sortKey)
{
    // Drawing needs the index buffer plus at least one vertex buffer.
    if (sub.NumBuffers <= 1)
        return;
    CRenderDevice& device = CRenderer::GetDevice();
    const int viewport = GetCurrentViewport();
    const ViewportTransform* v = GetViewportTransform(viewport);
    if (!v)
        return;
    // The variant depends on the viewport; a slot with no entry for it falls back to its
    // DefaultMaterial.
    const unsigned long variant = CRenderer::pThe ? CRenderer::pThe->GetViewportMaterialIndex(viewport) : 0;
    MaterialData* slots = MaterialsOf(sub);
    for (int m = 0; m < sub.NumMaterials; ++m)
        slots[m].pUsedMaterial =
            slots[m].pMaterial + (variant < slots[m].NumMaterials ? variant : slots[m].DefaultMaterial);

    // Morph frame: the integer part picks the buffer, a fraction blends in the next one.
    const int frames = sub.NumBuffers - 1;
    // For example, with NumBuffers 4 there are 3 frames, and a frame value of 1.25 gives whole 1
    // and fraction 0.25, using pBuffers[2] blended with pBuffers[3]. A value of 2.7 is past the
    // last frame, so whole is 2 and fraction is reset to 0. A NaN value gives whole 0 and fraction
    // 0.
    float whole = std::floor(frame);
    if (!(whole >= 0.0f))
        whole = 0.0f;
    if (whole > float(frames - 1))
        whole = float(frames - 1);
    const int i = static_cast<int>(whole);
    float fraction = frame - whole;
    if (frame > float(frames - 1) || !(fraction == fraction))
        fraction = 0.0f;
    const bool morph = std::fabs(fraction) > kMorphThreshold && frames > 1;
    const rhu::PCXBufferDesc& indices = sub.pBuffers[0];
    const rhu::PCXBufferDesc& vertices = sub.pBuffers[i + 1];
    // The second stream is clamped to the last buffer; with a single frame, morph is false and
    // this stream is not used.
    const rhu::PCXBufferDesc& second = sub.pBuffers[i + 2 < sub.NumBuffers ? i + 2 : sub.NumBuffers - 1];

    const CMatrix& view = v->Camera;
    // This view-space depth of the position is the sort value for effect-list entries.
    const float depth = position.x * view.m2 + position.y * view.m6 + position.z * view.m10 + view.m14;
    const CLightSet* lights = CLightTree::The().FindLightSet(viewport, position);

    PushLoadMatrix(world);
    for (int m = 0; m < sub.NumMaterials; ++m) {
        // The material is copied so that the overrides change only this draw and not the shared
        // slot material.
        Material material = *slots[m].pUsedMaterial;
        material.ApplyOverrides(overrides);
        if (material.Flags & Material::HIDDEN)
            continue;
        const MaterialEffect* effect = material.Effect;
        const unsigned long effectKey = effect ? effect->Name : 0;
        // The environment effect always uses its own family, while the shell and default cases
        // switch to the morph-shell family when blending.
        ShaderFamily family = morph ? kFamilyMorphShell : kFamilyBasic;
        CVector4 c3(0.0f, 0.0f, 1.0f, 1.0f);
        float uScroll = material.UScroll, vScroll = material.VScroll;
        if (effectKey == kShellKey) {
            family = morph ? kFamilyMorphShell : kFamilyShell;
            c3 = CVector4(effect->Width * 0.01f, 0.0f, effect->Scale, effect->Scale);
            uScroll = effect->UScroll;
            vScroll = effect->VScroll;
        } else if (effectKey == kEnvironmentKey) {
            family = kFamilyEnvironment;
            c3 = CVector4(-effect->Width * 0.01f, 0.0f, 1.0f, 1.0f);
            uScroll = vScroll = 0.0f;
        }
        const bool lit = (slots[m].Flags & MaterialData::LIGHT) != 0;
        const float alpha = material.Alpha * colour.w;

        DrawState* state = device.NewState();
        if (!state)
            continue; // the frame starts again with larger buffers
        state->ShaderSlot = static_cast<unsigned char>(ShaderSlot(family, lit));
        // Bit 1 marks a lit material and bit 2 the shell effect; bit 2 is cleared again at 646 for
        // entries on the effect list.
        state->FamilyFlags = static_cast<unsigned char>((lit ? 1 : 0) | (effectKey == kShellKey ? 2 : 0));
        state->Kind = kDrawMesh;
        state->pLightSet = lights;
        // x is 1 for every viewport except 7, and y carries the blend fraction only when morphing.
        state->C(1) = CVector4(viewport != 7 ? 1.0f : 0.0f, morph ? fraction : 0.0f, uScroll, vScroll);
        state->C(2) = CVector4(0.0f, 0.0f, 0.0f, 0.0f);
        // c3.y is always the outline depth width, while c3.x is replaced by the outline width only
        // for materials with no shell or environment effect.
        c3.y = device.GetActiveSettings().OutlineDepthWidth;
        if (effectKey != kShellKey && effectKey != kEnvironmentKey)
            c3.x = device.GetActiveSettings().OutlineWidth;
        state->C(3) = c3;
        const CVector diffuse = Times(material.Diffuse, colour), ambient = Times(material.Ambient, colour),
                      emissive = Times(material.Emissive, colour);
        state->C(16) = CVector4(diffuse.x, diffuse.y, diffuse.z, 1.0f);
        state->C(17) = CVector4(ambient.x, ambient.y, ambient.z, 1.0f);
        state->C(18) = CVector4(emissive.x, emissive.y, emissive.z, alpha);
        state->MaterialAlpha = alpha;
        ChooseFlags(*state, sub.Flags, material, slots[m], alpha);
        state->pTexture = material.pTexture ? material.pTexture->GetDeviceTexture() : nullptr;
        state->pIndices = static_cast<IDirect3DIndexBuffer9*>(indices.pDXHandle);
        state->pVertices = static_cast<IDirect3DVertexBuffer9*>(vertices.pDXHandle);
        state->pSecondStream = morph ? static_cast<IDirect3DVertexBuffer9*>(second.pDXHandle) : nullptr;
        state->VertexCount = static_cast<UINT>(vertices.NumElements);
        state->IndexCount = static_cast<UINT>(indices.NumElements);

        // A material counts as opaque when neither blend flag survived the mask and the sub-mesh
        // does not ask for alpha sorting.
        const bool opaque =
            !(state->RenderFlags & (DRAW_ALPHA_BLEND | DRAW_ADDITIVE_2)) && !(sub.Flags & SUB_SORT_ALPHA);
        if (opaque || (sub.Flags & SUB_SORT_SOLID)) {
            if (DrawEntry* entry = device.AllocDraw(1))
                *entry = DrawEntry{sortKey, reinterpret_cast<unsigned long>(state->pTexture), state, nullptr};
        } else if (EffectEntry* entry = device.AllocEffect(1)) {
            // An entry on the effect list is ordered by sortKey and by the view depth minus the
            // effect's width.
            state->FamilyFlags &= static_cast<unsigned char>(~2);
            *entry = EffectEntry{sortKey, depth - (effect ? effect->Width : 0.0f), state, nullptr};
        }
    }
    PopMatrix();
}
