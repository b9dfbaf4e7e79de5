/*
 * Loads sprite records and draws them. A loaded record holds its batch inline and refers to a
 * default CSimpleAnimation, which OnAttach starts playing. Render builds one draw record from the
 * render's frame, offset and colour. It draws under a skeleton node's matrix, with a position, or
 * at the record's own x and y, and only the last case registers a selection box from the frame's
 * cached bounds.
 */
#include "engine/render/CSprite.h"

#include <algorithm>

#include "engine/include/RhuTypes.h"
#include "engine/render/CRender.h"
#include "engine/render/CAnimation.h"
#include "engine/render/CRendWorkspace.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/ZelRecordWords.h"

// Each type's size must equal that of its rhu record header type, so both describe the same bytes.
static_assert(sizeof(CSprite) == sizeof(rhu::CSprite), "CSprite differs from the record header");
static_assert(sizeof(SpriteBatch) == sizeof(rhu::SpriteBatch), "SpriteBatch differs from the record header");
static_assert(sizeof(SpriteFrame) == sizeof(rhu::SpriteFrame), "SpriteFrame differs from the record header");

ZEL_REGISTER_RECORD(CSprite);

namespace {
const ZelWords::Layout kSpriteWords{
    "CSprite",
    sizeof(CSprite),
    {ZEL_INLINE(CSprite, SpriteData, SpriteBatchIn()),
     ZEL_WORD(CSprite, pAnimation, ZelWords::RecordOf<CSimpleAnimation>("CSimpleAnimation"))}};
}
ZEL_RECORD_WORDS(CSprite, kSpriteWords);

namespace {

// An attach point as callers receive it: a position and a name key.
struct AttachPointOut {
    CVector Position;
    unsigned long Key;
};

} // namespace

void SpriteFrameBox(const SpriteBatch& batch, int frame, RECT& box)
{
    // The box starts inverted so the first part sets every edge; a frame outside the batch leaves
    // it inverted. A part with flag bit 1 continues into the next frame: with frame 3 flagged and
    // frame 4 not, the box covers both. Each edge is divided by 16.
    box = RECT{10000, 10000, -10000, -10000};
    for (int f = frame; f >= 0 && f < batch.NumFrames; ++f) {
        const SpriteFrame& part = batch.pFrames[f];
        box.left = std::min<LONG>(box.left, LONG(part.Left / 16));
        box.right = std::max<LONG>(box.right, LONG(part.Right / 16));
        box.top = std::min<LONG>(box.top, LONG(part.Top / 16));
        box.bottom = std::max<LONG>(box.bottom, LONG(part.Bottom / 16));
        if (!(part.Flags & 1))
            break;
    }
}

// A sprite has no workspace of its own; its default animation starts playing at once.
CRendWorkspace* CSprite::OnAttach(CRender* render)
{
    if (pAnimation)
        render->Attach(pAnimation, nullptr, 1.0f, 0);
    return nullptr;
}

void CSprite::GetBoundingBox(RECT& box, int frame)
{
    // Only the last frame's box is kept, so asking again for the same frame reuses it.
    if (frame != BoxFrameNo) {
        SpriteFrameBox(SpriteData, frame, Box);
        BoxFrameNo = frame;
    }
    box = Box;
}

const CVector& CSprite::GetAttachPoint(CRender* render, int index, int& found, CMatrix*)
{
    // The result is a static that the next call overwrites. An index past the table gives the
    // origin with found 0; a negative index gives the render's position alone.
    static CVector result;
    result = CVector(0, 0, 0);
    found = 0;
    if (index >= int(NumAttachPoints))
        return result;
    found = 1;
    if (render->GetPos())
        result = *render->GetPos();
    if (index >= 0) {
        result.x += AttachPoints[index].x;
        result.y += AttachPoints[index].y;
    }
    return result;
}

int CSprite::ReturnAttachPoints(CAttachPoint* points)
{
    // The caller's buffer must hold NumAttachPoints entries. Each entry gets the point's x and y,
    // with z 0 and key 0.
    AttachPointOut* out = reinterpret_cast<AttachPointOut*>(points);
    for (unsigned long i = 0; i < NumAttachPoints; ++i)
        out[i] = AttachPointOut{CVector(AttachPoints[i].x, AttachPoints[i].y, 0), 0};
    return NumAttachPoints ? 1 : 0;
}

void CSprite::Render(CRender* render)
{
    SpriteDrawRecord record = {
        static_cast<unsigned short>(render->Index()), SPRITE_RECORD_LAST, 0, 0, 0, 1.0f, render->GetColour()};
    if (const CVector* offset = render->GetOffset()) {
        record.x = offset->x;
        record.y = offset->y;
    }
    // A node of a skeleton: drawn in the world with the node's matrix, never picked.
    if (CRendWorkspace* workspace = render->GetWorkspace()) {
        CMatrix* matrix = nullptr;
        if (workspace->Prepare(&matrix, nullptr) && matrix) {
            PushLoadMatrix(*matrix);
            DrawSpriteList(render->GetMergedPriority(), &SpriteData, &record, nullptr, render->GetMaterialList(),
                           SPRITE_WORLD, sizeof record);
            PopMatrix();
        }
        render->NotOnScreen();
        return;
    }
    const CVector* position = render->GetPos();
    // The position is added to the record's x and y and then dropped. The draw and the selection
    // box below therefore both use the summed coordinates.
    if (position && (SpriteData.Flags & SPRITE_ADD_POSITION)) {
        record.x += position->x;
        record.y += position->y;
        position = nullptr;
    }
    DrawSpriteList(render->GetMergedPriority(), &SpriteData, &record, position, render->GetMaterialList(), 0,
                   sizeof record);
    // A sprite drawn with a separate position, or one nothing can select, registers no selection
    // box.
    if (position || render->GetSelectable().IsNull()) {
        render->NotOnScreen();
        return;
    }
    RECT box;
    GetBoundingBox(box, record.Frame);
    float sx = 1.0f, sy = 1.0f;
    // Flag 0x400 scales the box by the viewport's scale at the render's position before the
    // record's x and y move it.
    if (SpriteData.Flags & 0x400)
        GetScale(GetCurrentViewport(), render->GetPos() ? *render->GetPos() : CVector(0, 0, 0), sx, sy);
    box.left = LONG(float(box.left) * sx + record.x);
    box.right = LONG(float(box.right) * sx + record.x);
    box.top = LONG(float(box.top) * sy + record.y);
    box.bottom = LONG(float(box.bottom) * sy + record.y);
    render->AddSelectableRender(box);
}
