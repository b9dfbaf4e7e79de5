/*
 * Shows one of several resources, picked by an index. The record is a count, an animation pointer
 * and an inline array of element pointers, and its word layout tells the loader to fix up the
 * animation and each of the Count elements as records. Calls about one render (unlink, render,
 * resource, attach points) go to the element that the render's index picks. Shape queries always
 * use element 0, and the centroid, center and palette calls use their own argument as the index.
 * Any index outside the list makes Element return null, so each method does nothing or returns
 * null, 0 or NullVector.
 */
#include "engine/render/CRendIndexed.h"

#include <windows.h>

#include <cstdio>

#include "engine/include/RhuTypes.h"
#include "engine/render/CAnimation.h"
#include "engine/render/CRender.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"
#include "engine/zel/ZelRecordWords.h"

// The loaded bytes are read in place as this class, so its size must match the file's record
// header exactly.
static_assert(sizeof(CRendIndexed) == sizeof(rhu::CRendIndexed), "CRendIndexed differs from the record header");

ZEL_REGISTER_RECORD(CRendIndexed);

namespace {
// What the record is asked it passes on to an element.
const ZelWords::Target kElement = ZelWords::RecordOf<CRendResource>("CRendResource").PassingCallsOn();
const ZelWords::Layout kIndexedWords{
    "CRendIndexed",
    sizeof(CRendIndexed),
    {ZEL_WORD(CRendIndexed, pAnimation, ZelWords::RecordOf<CAnimation>("CAnimation")),
     ZEL_INLINE(CRendIndexed, pElements, ZelWords::PointersTo(kElement).Counted(ZEL_MEMBER(CRendIndexed, Count)))}};
} // namespace
ZEL_RECORD_WORDS(CRendIndexed, kIndexedWords);

// The record's own animation plays on every render that shows it, choosing the element.
CRendWorkspace* CRendIndexed::OnAttach(CRender* render)
{
    if (pAnimation)
        render->Attach(pAnimation, nullptr, 1.0f, 0);
    // The workspace always comes from element 0, whatever index the render later selects.
    CRendResource* first = Element(0);
    return first ? first->OnAttach(render) : nullptr;
}

void CRendIndexed::OnUnLink(CRender* render)
{
    if (CRendResource* e = Element(render->Index()))
        e->OnUnLink(render);
}

void CRendIndexed::Render(CRender* render)
{
    if (CRendResource* e = Element(render->Index()))
        e->Render(render);
}

CRendResource* CRendIndexed::GetResource(CRender* render) { return Element(render->Index()); }

// The index is not stored here: the element at the new index is unlinked from the render. A null
// render, or an index outside the list, does nothing.
void CRendIndexed::SetIndex(CRender* render, int index)
{
    if (!render)
        return;
    if (CRendResource* e = Element(index))
        e->OnUnLink(render);
}

const CVector& CRendIndexed::GetAttachPoint(CRender* render, CCRC32 point, int& found, CMatrix* matrix)
{
    // found is cleared first so that a caller still sees 0 when no element answers.
    found = 0;
    CRendResource* e = Element(render->Index());
    return e ? e->GetAttachPoint(render, point, found, matrix) : NullVector;
}

const CVector& CRendIndexed::GetAttachPoint(CRender* render, int index, int& found, CMatrix* matrix)
{
    found = 0;
    CRendResource* e = Element(render->Index());
    return e ? e->GetAttachPoint(render, index, found, matrix) : NullVector;
}

// The box always comes from element 0, so every element is assumed to share its extent.
void CRendIndexed::GetBoundingBox(RECT& box, int index)
{
    if (CRendResource* first = Element(0))
        first->GetBoundingBox(box, index);
}

void CRendIndexed::GetScreenBoundingBox(CMatrix& matrix, RECT& box)
{
    if (CRendResource* first = Element(0))
        first->GetScreenBoundingBox(matrix, box);
}

int CRendIndexed::ReturnAttachPoints(CAttachPoint* points)
{
    CRendResource* first = Element(0);
    return first ? first->ReturnAttachPoints(points) : 0;
}

const CVector* CRendIndexed::GetCentroid(int index)
{
    CRendResource* e = Element(index);
    return e ? e->GetCentroid(index) : nullptr;
}

const CVector* CRendIndexed::GetCenter(int index)
{
    CRendResource* e = Element(index);
    return e ? e->GetCenter(index) : nullptr;
}

void CRendIndexed::SetPalette(int palette)
{
    // The palette number is also used as the element index. For example, palette 2 calls
    // SetPalette(2) on element 2, while palette 5 on a three-element list does nothing.
    if (CRendResource* e = Element(palette))
        e->SetPalette(palette);
}
