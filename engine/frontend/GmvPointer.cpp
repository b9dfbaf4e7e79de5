/*
 * Implements the plain screen pointer: an overlay graphic that moves with relative or absolute
 * input, tracks the world point under it and the menu item it hovers, and selects objects by point
 * or by box. The selection is a list of marks made from SelectClassId, each attached to one
 * object. Adds go through CreateSelect and removals through TakeOff. Input triggers are bound by
 * handle on the first Process after an input device exists, unless bBound is already set.
 * StartSelection and position updates set the selector's corners, which are normalized before the
 * box is tested against the renderer's selectable rectangles.
 */
#include "engine/frontend/GmvPointer.h"

#include <new>

#include "engine/devices/GInputDevice.h"
#include "engine/frontend/GMarkSelect.h"
#include "engine/frontend/GMenuItem.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/world/GmvWorld.h"
#include "engine/zel/CZelFile.h"

// The pointer has a handle: the input device reaches the objects it calls by handle.
IMPLEMENT_GOBJECT_FOR_PEERS(GmvPointer, 0x80008000, PEER_NOT_ENGINE_WIDE)

GmvPointer* GmvPointer::pCurrent;

namespace {

const unsigned short kPointerSortKey = 42768;
const short kOverlayViewport = 7;
const RECT kOverlay = {0, 0, 640, 480};
// The 3-D world is drawn in viewport 0; the pointer's own graphic lives in the overlay.
const int kWorldViewport = 0;

// All four components at zero means no colour was given, and the selector is then attached with
// none.
bool AllZero(const CVector4& c) { return c.x == 0.0f && c.y == 0.0f && c.z == 0.0f && c.w == 0.0f; }

// Counts the object's parents; GetMenuItem prefers the deepest item, so a button wins over the
// page behind it.
int Depth(GObject* object)
{
    int depth = 0;
    for (GObject* o = object->GetParent(); o; o = o->GetParent())
        ++depth;
    return depth;
}

} // namespace

GmvPointer::GmvPointer()
{
    if (EditableEvaluation != 0)
        return;
    Render.SetPriority(0x8000);
    Render.SetSortModifier(static_cast<short>(kPointerSortKey - 0x8000));
    Render.SetViewport(kOverlayViewport);
    Render.SetSelectable(HGOBJECT(0));
    SelectClassId = GMarkSelect::ClassId;
    // Selector is constructed in place here and destroyed explicitly in the destructor, so the two
    // must stay paired.
    new (&Selector) CRender();
    Selector.Attach(&Corner1, &Corner2, AllZero(SelectorRenderColor) ? nullptr : &SelectorRenderColor, nullptr);
    Selector.SetViewport(kOverlayViewport);
    Selector.SetParent(this);
    // Method 0 selects the rectangle shape; any other value selects the ellipse.
    SetSelectorMethod(0);
    const RECT screen = Screen();
    // Starts at the screen's centre, for example 320, 240 on the 640 by 480 fallback.
    Position = CVector(float(screen.left + screen.right) / 2.0f, float(screen.top + screen.bottom) / 2.0f, 0.0f);
    pCurrent = this;
}

GmvPointer::~GmvPointer()
{
    if (EditableEvaluation != 0)
        return;
    // Triggers are unregistered only when they were bound, whether by BindInput or by a subclass
    // setting bBound.
    if (bBound && GInputDevice::pThe)
        GInputDevice::pThe->UnRegister(GetHandle());
    // The marks go with their pointer.
    DeSelect();
    // Runs after DeSelect, matching the placement new in the constructor.
    Selector.~CRender();
    if (pCurrent == this)
        pCurrent = nullptr;
}

int GmvPointer::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GPhysical::SpecifyEditable(cursor);
    AddEditable(cursor, "SelectorRenderColor.Red", "float", SelectorRenderColor.x);
    AddEditable(cursor, "SelectorRenderColor.Green", "float", SelectorRenderColor.y);
    AddEditable(cursor, "SelectorRenderColor.Blue", "float", SelectorRenderColor.z);
    AddEditable(cursor, "SelectorRenderColor.Alpha", "float", SelectorRenderColor.w);
    return count + 4;
}

// The overlay's 640 by 480 when no window reports a resolution (no display, tests).
RECT GmvPointer::Screen()
{
    // A reported resolution with zero or negative width or height also falls back to the overlay
    // size.
    RECT r = CRenderer::pThe ? CRenderer::pThe->GetResolution() : kOverlay;
    return r.right > r.left && r.bottom > r.top ? r : kOverlay;
}

// The pointer takes the data's pointer triggers, when defined, on the first frame the input
// device exists: "PointerMove" (relative movement), "PointerAction" and "PointerRelease".
void GmvPointer::BindInput()
{
    // Only Process calls this, and only once an input device exists.
    GInputDevice& input = *GInputDevice::pThe;
    input.Register(GetHandle(), "PointerMove", 0xFFFFFFFFul,
                   static_cast<GInputDevice::InputHandler>(&GmvPointer::Input_UpdatePosition));
    input.Register(GetHandle(), "PointerAction", 0xFFFFFFFFul,
                   static_cast<GInputDevice::InputHandler>(&GmvPointer::Input_Action));
    input.Register(GetHandle(), "PointerRelease", 0xFFFFFFFFul,
                   static_cast<GInputDevice::InputHandler>(&GmvPointer::Input_ActionUp));
    bBound = true;
}

bool GmvPointer::Process()
{
    // bBound keeps the binding from repeating on later frames.
    if (!bBound && GInputDevice::pThe)
        BindInput();
    return GPhysical::Process();
}

void GmvPointer::Sleep()
{
    // Asleep, both the pointer and any box in progress are hidden; waking shows only the pointer
    // again.
    SleepTime = SLEEP_FOREVER;
    Render.Unlink();
    Selector.Unlink();
}

void GmvPointer::Wakeup()
{
    SleepTime = 0.0f;
    Render.Link();
}

void GmvPointer::Clip2Screen(CVector& point)
{
    const RECT r = Screen();
    // Clamping is inclusive, so an x of -5 on a screen starting at 0 becomes 0.
    point.x = point.x < float(r.left) ? float(r.left) : point.x > float(r.right) ? float(r.right) : point.x;
    point.y = point.y < float(r.top) ? float(r.top) : point.y > float(r.bottom) ? float(r.bottom) : point.y;
}

void GmvPointer::Input_UpdatePosition(CInputData* input)
{
    CVector at = Position;
    // Relative input is scaled by 10000 screen units per input unit before clipping.
    at.x += input->Float(0) * 10000.0f;
    at.y += input->Float(1) * 10000.0f;
    Clip2Screen(at);
    SetPos(at);
    // During a box drag the second corner follows the pointer.
    if (SelectorRenderIsLinked())
        Corner2 = at;
    UpdateWorldPos();
    MenuCheck();
}

void GmvPointer::Input_UpdatePositionAbsolute(CInputData* input)
{
    SetPos(CVector(input->Float(0), input->Float(1), 0.0f));
    const RECT r = Screen();
    // Absolute positions are not clipped: outside the screen the graphic is hidden, but the
    // position is kept.
    const bool inside = Position.x >= float(r.left) && Position.x <= float(r.right) && Position.y >= float(r.top) &&
                        Position.y <= float(r.bottom);
    if (inside)
        Render.Link();
    else
        Render.Unlink();
    UpdateWorldPos();
    MenuCheck();
}

GMenuItem* GmvPointer::GetHovered() { return GMenuItem::FromObject(GObject::GetGobject(hHovered)); }

void GmvPointer::Input_Action(CInputData*)
{
    // Press and release reach the same hovered item, as Activate(true) and then Activate(false).
    if (GMenuItem* item = GetHovered())
        item->Activate(true);
}

void GmvPointer::Input_ActionUp(CInputData*)
{
    if (GMenuItem* item = GetHovered())
        item->Activate(false);
}

GMenuItem* GmvPointer::GetMenuItem(const CVector& point, bool fromStart)
{
    // fromStart restarts the renderer's scan of selectables; false continues the scan already
    // under way.
    if (fromStart)
        CRender::ResetSelectable();
    GMenuItem* best = nullptr;
    int bestDepth = -1;
    while (CRender::Selected* s = CRender::GetNextSelectable()) {
        const RECT& r = s->Rect;
        // The test is strict, so a point exactly on an edge is outside.
        if (!(point.x > float(r.left) && point.x < float(r.right) && point.y > float(r.top) &&
              point.y < float(r.bottom)))
            continue;
        GMenuItem* item = GMenuItem::FromObject(GObject::GetGobject(s->Handle));
        if (item == nullptr)
            continue;
        const int depth = Depth(item);
        // With equal depth, the first item found is kept.
        if (depth > bestDepth) {
            best = item;
            bestDepth = depth;
        }
    }
    return best;
}

void GmvPointer::MenuCheck()
{
    // The hover does not change while a box is being dragged.
    if (SelectorRenderIsLinked())
        return;
    GMenuItem* now = GetMenuItem(GetPos(), true);
    GMenuItem* before = GetHovered();
    const HGOBJECT nowHandle = now ? now->GetHandle() : HGOBJECT(0);
    if (nowHandle == hHovered)
        return;
    if (before != nullptr) {
        // An item that is activated and also keep-active holds the hover after the pointer leaves,
        // and hHovered stays on it.
        if (before->Is(MENUITEM_ACTIVATED) && before->Is(MENUITEM_KEEPACTIVE))
            return;
        if (before->Is(MENUITEM_ACTIVATED))
            before->Activate(false);
        before->Focus(false);
    }
    hHovered = nowHandle;
    if (now)
        now->Focus(true);
}

void GmvPointer::LinkSelectorRender() { Selector.Link(); }

void GmvPointer::NormalizeCornerVectors()
{
    // For example, corners (10, 50) and (30, 20) become (10, 20) and (30, 50).
    CVector low(Corner1.x < Corner2.x ? Corner1.x : Corner2.x, Corner1.y < Corner2.y ? Corner1.y : Corner2.y, 0.0f);
    CVector high(Corner1.x < Corner2.x ? Corner2.x : Corner1.x, Corner1.y < Corner2.y ? Corner2.y : Corner1.y, 0.0f);
    Corner1 = low;
    Corner2 = high;
}

void GmvPointer::SetSelectorMethod(int method)
{
    const char* shape = method == 0 ? "RendRectangle" : "RendEllipse";
    // The shape's resource is looked up by the CRC of its name.
    Selector.Attach(CZelFile::KeptRecord<CRendResource>(CCRC32::GetCRC(shape)), 0);
}

void GmvPointer::UpdateWorldPos()
{
    CVector nearPoint, farPoint;
    // A nonzero result from Screen2World leaves WorldPos unchanged.
    if (Screen2World(kWorldViewport, Position, nearPoint, farPoint) != 0)
        return;
    const float t = GmvWorld::FindIntersection(kWorldViewport, nearPoint, farPoint, nullptr, nullptr);
    // A negative t means no hit, and WorldPos keeps its last value.
    if (t >= 0.0f)
        WorldPos = nearPoint + (farPoint - nearPoint) * t;
}

void GmvPointer::StartSelection(bool begin, bool add)
{
    if (begin) {
        // Beginning puts both corners on the pointer and shows the box. Ending hides it,
        // normalizes the corners and selects.
        Corner1 = Corner2 = Position;
        LinkSelectorRender();
        return;
    }
    Selector.Unlink();
    NormalizeCornerVectors();
    Select(Corner1, Corner2, SELECT_DEFAULT, kPickSize, nullptr, add);
}

GPosRot* GmvPointer::FilterSelect(HGOBJECT handle, unsigned long flags, CZArray<HGOBJECT>*)
{
    // The player is taken from the handle, and each set flag rules out its players before the
    // object is looked up.
    const WORD player = handle.Player();
    if ((flags & SELECT_ONLY_PLAYER_1) && player != 1)
        return nullptr;
    if ((flags & SELECT_NOT_PLAYER_1) && player == 1)
        return nullptr;
    if ((flags & SELECT_NOT_PLAYERS_0_10) && (player == 0 || player == 10))
        return nullptr;
    return GPosRot::FromObject(GObject::GetGobject(handle));
}

int GmvPointer::Select(const CVector& corner1, const CVector& corner2, unsigned long flags, int pickSize,
                       CZArray<HGOBJECT>* out, bool add)
{
    // The float corners are truncated to whole pixels.
    long left = long(corner1.x), top = long(corner1.y), right = long(corner2.x), bottom = long(corner2.y);
    // Unless adding, the output list or the current selection is cleared first.
    if (!add) {
        if (out)
            out->RemoveAll();
        else
            DeSelect();
    }
    // A drag no larger than pickSize in both directions counts as a click. With pickSize 8, a 3 by
    // 2 drag widens by 4 on each side and picks only the nearest object.
    const bool pointPick = pickSize >= right - left && pickSize >= bottom - top;
    const long centreX = (left + right) / 2, centreY = (top + bottom) / 2;
    if (pointPick) {
        left -= pickSize / 2;
        top -= pickSize / 2;
        right += pickSize / 2;
        bottom += pickSize / 2;
    }
    // SELECT_DEFAULT is replaced by the single or group flags, depending on whether this is a
    // click.
    if (flags & SELECT_DEFAULT)
        flags = pointPick ? GetSingleSelectFlags() : GetGroupSelectFlags();

    HGOBJECT winner(0);
    long best = 0x40000000;
    CRender::ResetSelectable();
    while (CRender::Selected* s = CRender::GetNextSelectable()) {
        const RECT& r = s->Rect;
        // Rectangles must overlap strictly; touching edges do not count.
        if (!(left < r.right && top < r.bottom && r.left < right && r.top < bottom))
            continue;
        // Handles that no longer resolve to an object are skipped.
        const HGOBJECT handle = GObject::GetGobject(s->Handle) ? s->Handle : HGOBJECT(0);
        if (handle.IsNull() || FilterSelect(handle, flags, out) == nullptr)
            continue;
        if (pointPick) {
            const long dx = (r.left + r.right) / 2 - centreX, dy = (r.top + r.bottom) / 2 - centreY;
            // Squared distance between centres; the strict comparison keeps the first of equally
            // near objects.
            if (dx * dx + dy * dy < best) {
                best = dx * dx + dy * dy;
                winner = handle;
            }
        } else if (out) {
            out->Add(handle);
        } else {
            Select(handle);
        }
    }
    if (pointPick && !winner.IsNull()) {
        if (out) {
            out->RemoveAll();
            out->Add(winner);
        } else if (add && IsSelect(winner)) {
            DeSelect(winner);
        } else {
            Select(winner);
        }
    }
    // Returns the size of the output list when one was given, otherwise the size of the selection.
    return out ? out->GetSize() : Selection.GetSize();
}

void GmvPointer::Select(HGOBJECT handle)
{
    GPosRot* object = GPosRot::FromObject(GObject::GetGobject(handle));
    if (object == nullptr)
        return;
    // The object's Select(true) is called even when CreateSelect refuses a duplicate.
    CreateSelect(object);
    object->Select(true);
}

GMarkSelect* GmvPointer::CreateSelect(GPosRot* object)
{
    // An object already marked gets no second mark, and null is returned.
    if (FindMark(object->GetHandle()) >= 0)
        return nullptr;
    GMarkSelect* mark = static_cast<GMarkSelect*>(Create(SelectClassId, nullptr));
    if (mark == nullptr)
        return nullptr;
    mark->Attach(object, this);
    Selection.Add(mark);
    return mark;
}

int GmvPointer::FindMark(HGOBJECT handle)
{
    // Linear search by the attached object's handle; marks with no attached object are skipped.
    for (int i = 0; i < Selection.GetSize(); ++i)
        if (GPosRot* object = Selection[i]->GetAttached())
            if (object->GetHandle() == handle)
                return i;
    return -1;
}

// A null handle is never reported as selected.
bool GmvPointer::IsSelect(HGOBJECT handle) { return !handle.IsNull() && FindMark(handle) >= 0; }

GPosRot* GmvPointer::GetSelected(int index)
{
    return index >= 0 && index < Selection.GetSize() ? Selection[index]->GetAttached() : nullptr;
}

void GmvPointer::RemoveFromList(GMarkSelect* mark)
{
    // Only removes the mark from the list; the mark itself is left alive.
    const int index = Selection.Find(mark);
    if (index >= 0)
        Selection.RemoveAt(index);
}

// The mark leaves the list first: its destruction may be deferred to the end of the turn.
void GmvPointer::TakeOff(int index)
{
    GMarkSelect* mark = Selection[index];
    Selection.RemoveAt(index);
    mark->ReleasePointer();
    // The object is told it is deselected while the mark is still attached to it.
    if (GPosRot* object = mark->GetAttached())
        object->Select(false);
    mark->Destroy();
}

void GmvPointer::DeSelect(HGOBJECT handle)
{
    const int index = FindMark(handle);
    if (index >= 0)
        TakeOff(index);
}

void GmvPointer::DeSelect()
{
    // Marks are taken off from the end until the list is empty.
    while (Selection.GetSize() > 0)
        TakeOff(Selection.GetSize() - 1);
    Selection.RemoveAll();
}
