#include "engine/render/CRendIndexed.h"

#include <windows.h>

#include <cstdio>

#include "engine/include/RhuTypes.h"
#include "engine/render/CAnimation.h"
#include "engine/render/CRender.h"
#include "engine/object/LoadedPointerRule.h"
#include "engine/zel/CZelFile.h"
#include "engine/zel/CZelFixupManager.h"

static_assert(sizeof(CRendIndexed) == sizeof(rhu::CRendIndexed), "CRendIndexed differs from the record header");

ZEL_REGISTER_RECORD(CRendIndexed);
ZEL_RECORD_POINTER(CRendIndexed, pAnimation);

// A pointer the file does not fix up refuses the whole file while it loads; whatever else is
// wrong with the record is refused when it is shown (UnsoundRecord).
CRendIndexed::CRendIndexed()
{
    if (!CZelFile::IsLoadedData(this, sizeof *this))
        return;
    CZelFile::RequireFixedPointer(this, &pAnimation, "pAnimation");
    const unsigned long inside = CZelFile::BytesAvailable(pElements) / sizeof(pElements[0]);
    for (unsigned long i = 0; i < Count && i < inside; ++i)
        CZelFile::RequireFixedPointer(this, &pElements[i], "pElements[%lu]", i);
}

// The elements and the animation are records every render that shows this one calls into:
// each must be built by then, and of its class, whatever damage made of the pointers. A record
// the engine made at run time was given its pointers by the engine.
const char* CRendIndexed::UnsoundRecord() const
{
    if (!CZelFile::IsLoadedData(this, sizeof *this))
        return nullptr;
    if (Count > CZelFile::BytesAvailable(pElements) / sizeof(CRendResource*))
        return "its elements run past the packed data";
    for (unsigned long e = 0; e < Count; ++e)
        if (!CZelFile::IsSoundStoredPointer(pElements[e]))
            return "an element is not a render resource record";
    if (!CZelFile::IsSoundStoredPointer(pAnimation))
        return "its animation is not an animation record";
    return nullptr;
}

// Refused for good: every later call sees an empty list and no animation.
void CRendIndexed::Refuse(const char* fault)
{
    const char* label = CZelFixupManager::GetLabel(this);
    const char* file = CZelFile::NameOf(this);
    char text[320];
    std::snprintf(text, sizeof text, "Indexed resource \"%s\" in %s: %s; it shows nothing\n",
                  label ? label : "(unnamed)", file ? file : "(no file)", fault);
    OutputDebugStringA(text);
    Count = 0;
    pAnimation = nullptr;
}

// The record's own animation plays on every render that shows it, choosing the element.
CRendWorkspace* CRendIndexed::OnAttach(CRender* render)
{
    if (const char* fault = UnsoundRecord())
        Refuse(fault);
    if (pAnimation)
        render->Attach(pAnimation, nullptr, 1.0f, 0);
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

void CRendIndexed::SetIndex(CRender* render, int index)
{
    if (!render)
        return;
    if (CRendResource* e = Element(index))
        e->OnUnLink(render);
}

const CVector& CRendIndexed::GetAttachPoint(CRender* render, CCRC32 point, int& found, CMatrix* matrix)
{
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
    if (CRendResource* e = Element(palette))
        e->SetPalette(palette);
}
