/*
 * Implements the editor's pointer on top of the plain pointer. Construction pauses the game clock,
 * saves and replaces the input device's mode, tells the starting snooper and binds the editor's
 * own triggers, and destruction undoes each of these. Input handlers turn pointer movement into
 * moves, lifts and turns of the selected objects, or into creation of a new object, depending on
 * which modifier counts and which grid and lift flags are set. Every change reaches an object
 * through VeskSendPos or VeskSendRot. Group moves keep each object's offset from the middle of the
 * selection on its GVeskSelect mark, and ComputeOffsets refreshes these offsets after a box
 * selection ends and after a clone.
 */
#include "engine/frontend/GVeskPointer.h"

#include <cmath>
#include <cstdio>

#include "core/file/CZFile.h"
#include "core/output/ZOutput.h"
#include "engine/devices/GInputDevice.h"
#include "engine/frontend/GBaseVeskSnooper.h"
#include "engine/frontend/GVeskMenus.h"
#include "engine/frontend/GVeskSelect.h"
#include "engine/object/CFillData.h"
#include "engine/object/CGameTimer.h"
#include "engine/object/CLoadSaveBuffer.h"
#include "engine/object/CoreMessages.h"
#include "engine/object/GPhysical.h"
#include "engine/object/GPosRot.h"
#include "engine/render/CRenderer.h"
#include "engine/render/Camera.h"
#include "engine/world/GmvWorld.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GVeskPointer, 0x8080F000, PEER_NOT_ENGINE_WIDE)

const char* const GVeskPointer::kCloneFileName = "..\\vesk.tmp";
// The running editor's pointer, set by the constructor and cleared only by that same pointer's
// destructor.
GVeskPointer* GVeskPointer::pEditor;
// The player handle that Input_ActionDown creates new objects under.
WORD GVeskPointer::CurrentPlayer;
float GVeskPointer::LastAngle;

namespace {

const float kTwoPi = 6.2831855f;
const float kGridAngle = 0.3926991f; // pi/8
// Viewport of the screen-pixel overlay, which PointFor checks to tell overlay objects from world
// objects.
const short kOverlayViewport = 7;

// Rounds to the nearest whole unit for grid snapping: 2.4 gives 2 and 2.5 gives 3. The int cast
// truncates toward zero, so -2.7 becomes -2.2 and then -2.
float Snap(float value) { return float(int(value + 0.5f)); }

// An angle brought into [0, 2pi).
float Wrap(float angle)
{
    // fmod keeps the sign of its first argument, so -1.0 stays -1.0 and is then shifted up to
    // about 5.28.
    angle = std::fmod(angle, kTwoPi);
    return angle < 0.0f ? angle + kTwoPi : angle;
}

// The object's own filter and receiver are called directly, and the message is received only when
// OnFilterMessage accepts it.
template <class T> void Deliver(GObject* object, DWORD id, T& message)
{
    message.MessageId = id;
    message.hRecipient = object->GetHandle();
    message.Priority = CMessage::DefaultPriority;
    if (object->OnFilterMessage(&message))
        object->OnReceiveMessage(&message);
}

} // namespace

void VeskSendPos(GObject* object, const CVector& position)
{
    CSetPosMessage message;
    message.Pos = position;
    Deliver(object, CSetPosMessage::CMessageId, message);
}

void VeskSendRot(GObject* object, const CVector& angles)
{
    CSetRotMessage message;
    message.Rot = angles;
    Deliver(object, CSetRotMessage::CMessageId, message);
}

GVeskPointer::GVeskPointer()
{
    // When EditableEvaluation is set, none of the editor's side effects happen. The destructor
    // checks the same flag, so the two stay paired.
    if (EditableEvaluation != 0)
        return;
    pEditor = this;
    CGameTimer::Pause();
    // The previous mode is kept so the destructor can restore it. It stays 0 without an input
    // device, and 0 means no restore.
    if (GInputDevice::pThe != nullptr)
        SavedInputMode = GInputDevice::pThe->Mode(0);
    if (GInputDevice::pThe != nullptr)
        GInputDevice::pThe->Mode(kEditorInputMode);
    if (GBaseVeskSnooper* snooper = GBaseVeskSnooper::GetStarter())
        snooper->OnVeskEntry();
    // Marks made from now on are GVeskSelect, which carry the group-move offset.
    SetSelectClassId(GVeskSelect::ClassId);
    if (pVeskCursor != nullptr)
        Render.Attach(pVeskCursor, 0);
    // RegisterTriggers sets bBound, so the base Process never binds the plain pointer's triggers.
    RegisterTriggers();
}

GVeskPointer::~GVeskPointer()
{
    if (EditableEvaluation != 0)
        return;
    if (pEditor == this)
        pEditor = nullptr;
    // Creation state is cleared before the base DeSelect takes the marks off.
    CreateClass = 0;
    pCreateTemplate = nullptr;
    GmvPointer::DeSelect();
    if (GInputDevice::pThe != nullptr && SavedInputMode != 0)
        GInputDevice::pThe->Mode(SavedInputMode);
    if (GBaseVeskSnooper* snooper = GBaseVeskSnooper::GetStarter())
        snooper->OnVeskExit();
    CGameTimer::Resume();
}

int GVeskPointer::SpecifyEditable(EditableInfo*& cursor)
{
    // The three cursor fields are appended after the base's list, and the count returned must
    // match the number of AddEditable calls.
    const int count = GmvPointer::SpecifyEditable(cursor);
    AddEditable(cursor, "pVeskCursor", "CRendResource *", pVeskCursor);
    AddEditable(cursor, "pVeskMoveToCursor", "CRendResource *", pVeskMoveToCursor);
    AddEditable(cursor, "pVeskCreateCursor", "CRendResource *", pVeskCreateCursor);
    return count + 3;
}

// The pointer's own triggers replace the plain pointer's, so the base never binds.
void GVeskPointer::RegisterTriggers()
{
    // bBound is set even without an input device, so the base never binds later. The base
    // destructor unregisters by handle whenever bBound is set.
    bBound = true;
    if (GInputDevice::pThe == nullptr)
        return;
    // Only the three selection triggers use the pointer mode; every other trigger uses the editor
    // mode set in the constructor.
    typedef void (GVeskPointer::*Handler)(CInputData*);
    const struct {
        const char* name;
        unsigned long mode;
        Handler handler;
    } triggers[] = {
        {"VeskPointerUpdatePosition", kPointerInputMode, &GVeskPointer::Input_UpdatePosition},
        {"VeskPointerSelectStart", kPointerInputMode, &GVeskPointer::Input_SelectStart},
        {"VeskPointerSelectEnd", kPointerInputMode, &GVeskPointer::Input_SelectEnd},
        {"VeskPointerActionDown", kEditorInputMode, &GVeskPointer::Input_ActionDown},
        {"VeskPointerActionUp", kEditorInputMode, &GVeskPointer::Input_ActionUp},
        {"VeskPointerShiftDown", kEditorInputMode, &GVeskPointer::Input_ShiftDown},
        {"VeskPointerShiftUp", kEditorInputMode, &GVeskPointer::Input_ShiftUp},
        {"VeskPointerCtrlDown", kEditorInputMode, &GVeskPointer::Input_CtrlDown},
        {"VeskPointerCtrlUp", kEditorInputMode, &GVeskPointer::Input_CtrlUp},
        {"VeskPointerAltDown", kEditorInputMode, &GVeskPointer::Input_AltDown},
        {"VeskPointerAltUp", kEditorInputMode, &GVeskPointer::Input_AltUp},
        {"VeskPointerDelete", kEditorInputMode, &GVeskPointer::Input_Delete},
        {"VeskPointerGrid", kEditorInputMode, &GVeskPointer::Input_Grid},
        {"VeskPointerZLock", kEditorInputMode, &GVeskPointer::Input_ZLock},
        {"VeskPointerZMoveBegin", kEditorInputMode, &GVeskPointer::Input_ZMoveBegin},
        {"VeskPointerZMoveEnd", kEditorInputMode, &GVeskPointer::Input_ZMoveEnd},
        {"VeskPointerClearSelect", kEditorInputMode, &GVeskPointer::Input_ClearSelect},
    };
    // Each member handler is cast to the device's handler type and is reached through this
    // object's handle.
    for (const auto& trigger : triggers)
        GInputDevice::pThe->Register(GetHandle(), trigger.name, trigger.mode,
                                     static_cast<GInputDevice::InputHandler>(trigger.handler));
}

void GVeskPointer::DeSelect()
{
    // Clearing the create class and template here means any deselect, including the ClearSelect
    // trigger, also ends creation.
    CreateClass = 0;
    pCreateTemplate = nullptr;
    GmvPointer::DeSelect();
}

void GVeskPointer::SetCreation(DWORD classId, CEmbeddedFillData* fillData)
{
    // DeSelect must run first because it clears CreateClass and pCreateTemplate; in the other
    // order the new values would be wiped.
    DeSelect();
    CreateClass = classId;
    pCreateTemplate = fillData;
}

GPosRot* GVeskPointer::FilterSelect(HGOBJECT handle, unsigned long, CZArray<HGOBJECT>* out)
{
    // The incoming flags are dropped and 0 is passed, so no player filter applies, and menu items
    // never count as selectable objects.
    GPosRot* object = GmvPointer::FilterSelect(handle, 0, out);
    return object != nullptr && GMenuItem::FromObject(object) == nullptr ? object : nullptr;
}

// Only items of editor pages answer the editor's pointer; the game's own menus do not.
GMenuItem* GVeskPointer::GetMenuItem(const CVector& point, bool fromStart)
{
    // Asks the base for a candidate, then keeps asking with fromStart false from the same scan.
    // The first item that has an editor page among itself and its parents is returned.
    for (GMenuItem* item = GmvPointer::GetMenuItem(point, fromStart); item != nullptr;
         item = GmvPointer::GetMenuItem(point, false)) {
        for (GObject* up = item; up != nullptr; up = up->GetParent())
            if (up->IsDerivedFromClassId(GVeskBaseMenu::ClassId))
                return item;
    }
    return nullptr;
}

void GVeskPointer::ComputeOffsets()
{
    // Only x and y are averaged, and offsets keep z at 0. For example, objects at x 0 and x 10
    // give a middle of 5 and offsets of -5 and +5.
    CVector middle(0.0f, 0.0f, 0.0f);
    int count = 0;
    for (int i = 0; i < GetSelectedCount(); ++i)
        if (GPosRot* object = GetSelected(i)) {
            middle.x += object->GetPos().x;
            middle.y += object->GetPos().y;
            ++count;
        }
    // An empty selection leaves the middle at the origin rather than dividing by zero.
    if (count != 0) {
        middle.x /= float(count);
        middle.y /= float(count);
    }
    // Objects whose mark is not a GVeskSelect get no stored offset, and GetOffset returns zero for
    // them.
    for (int i = 0; i < GetSelectedCount(); ++i)
        if (GVeskSelect* mark = MarkAt(i))
            if (GPosRot* object = mark->GetAttached())
                mark->Offset = CVector(object->GetPos().x - middle.x, object->GetPos().y - middle.y, 0.0f);
}

// Marks another pointer class made (before the editor started) are plain marks with no offset.
GVeskSelect* GVeskPointer::MarkAt(int index)
{
    if (index < 0 || index >= Selection.GetSize() || Selection[index] == nullptr ||
        !Selection[index]->IsDerivedFromClassId(GVeskSelect::ClassId))
        return nullptr;
    return static_cast<GVeskSelect*>(Selection[index]);
}

const CVector& GVeskPointer::GetOffset(int index)
{
    // A shared zero vector, so the returned reference stays valid when the index has no editor
    // mark.
    static const CVector none(0.0f, 0.0f, 0.0f);
    const GVeskSelect* mark = MarkAt(index);
    return mark != nullptr ? mark->Offset : none;
}

void GVeskPointer::Input_UpdatePosition(CInputData* input)
{
    // The base first moves and clips the pointer and updates the world point and the hover; the
    // selection follows afterwards.
    GmvPointer::Input_UpdatePosition(input);
    const float dx = input->Float(0), dy = input->Float(1);
    // Selected objects follow only while no menu is open and nothing is being created.
    if (!bMenuOpen && CreateClass == 0 && pCreateTemplate == nullptr)
        for (int i = 0; i < GetSelectedCount(); ++i)
            if (GPosRot* object = GetSelected(i))
                MoveSelected(object, GetOffset(i), dx, dy);
    if (CRendResource* cursor = ChooseCursor())
        Render.Attach(cursor, 0);
}

CRendResource* GVeskPointer::ChooseCursor()
{
    // Precedence: an open menu keeps the plain cursor, creation shows the create cursor and a
    // selection shows the move-to cursor. A box in progress or a hovered item always forces the
    // plain cursor back.
    CRendResource* cursor = pVeskCursor;
    if (!bMenuOpen) {
        if (CreateClass != 0 || pCreateTemplate != nullptr)
            cursor = pVeskCreateCursor;
        else if (GetSelectedCount() != 0)
            cursor = pVeskMoveToCursor;
    }
    if (SelectorRenderIsLinked() || hHovered != 0)
        cursor = pVeskCursor;
    return cursor;
}

// The overlay lays its objects out in screen pixels: an object drawn there goes to the pointer's
// own point on the screen (keeping its depth), an object of the world to the world point under
// the pointer.
CVector GVeskPointer::PointFor(GPosRot* object) const
{
    GPhysical* drawn = GPhysical::FromObject(object);
    if (drawn == nullptr || drawn->Render.GetViewport() != kOverlayViewport)
        return WorldPos;
    return CVector(Position.x, Position.y, object->GetPos().z);
}

void GVeskPointer::MoveSelected(GPosRot* object, const CVector& offset, float dx, float dy)
{
    // Only one mode acts per update, checked in this order. Shift or a held action moves the
    // object to the pointer, lift alone changes height, Ctrl turns about z and Alt tilts about x
    // and y. With none of these, nothing moves.
    if (ShiftCount != 0 || ActionHeld != 0) {
        CVector to = PointFor(object) + offset;
        if (bGrid) {
            to.x = Snap(to.x);
            to.y = Snap(to.y);
        }
        if (bZMove) {
            const CVector& at = object->GetPos();
            // The object's current height above the ground under it is added, so a move keeps its
            // clearance. For example, a target z of 3 with the object at 12 over ground at 10
            // becomes 5.
            to.z = to.z + (at.z - CRenderer::GetHeightData(at));
            if (bGrid)
                to.z = Snap(to.z);
        }
        VeskSendPos(object, to);
    } else if (bZMove) {
        CVector to = object->GetPos();
        // Height changes by 100 units per input unit, and positive dy lowers the object.
        to.z -= dy * 100.0f;
        if (bGrid)
            to.z = Snap(to.z);
        VeskSendPos(object, to);
    } else if (CtrlCount != 0) {
        CVector angles = object->GetRot();
        // On the grid, the turn builds up unsnapped in LastAngle. From 0.3, a dx of 0.0001 gives
        // 0.4, which snaps to one step of pi/8 (0.3927). Small moves add up until they cross the
        // next step.
        const float from = bGrid ? LastAngle : angles.z;
        const float turned = Wrap(dx * 1000.0f + from);
        if (bGrid) {
            LastAngle = turned;
            // The int cast truncates, so the snapped angle is the step at or below the unsnapped
            // one.
            angles.z = float(int(turned / kGridAngle)) * kGridAngle;
        } else {
            angles.z = turned;
        }
        VeskSendRot(object, angles);
    } else if (AltCount != 0) {
        CVector angles = object->GetRot();
        // Tilt about x and y each wrap into [0, 2pi) on their own.
        angles.x = Wrap(dx * 100.0f + angles.x);
        angles.y = Wrap(angles.y + dy * 100.0f);
        VeskSendRot(object, angles);
    }
}

void GVeskPointer::Input_SelectStart(CInputData* input)
{
    // A press over an open menu or a hovered item acts as a click. Otherwise it explains a
    // disabled edit item, if that is under the pointer, and starts a box selection.
    if (bMenuOpen || hHovered != 0) {
        Input_Action(input);
        return;
    }
    GVeskMainMenu::SayWhyTheEditItemIsOffAt(GetPos());
    StartSelection(true, false);
}

void GVeskPointer::Input_SelectEnd(CInputData* input)
{
    // Finishing a box drag selects what the box covers, then recomputes the offsets for the new
    // selection.
    if (!bMenuOpen && SelectorRenderIsLinked()) {
        StartSelection(false, false);
        ComputeOffsets();
    } else if (bMenuOpen || hHovered != 0) {
        Input_ActionUp(input);
    }
}

void GVeskPointer::Input_ActionDown(CInputData*)
{
    if (bMenuOpen)
        return;
    // With a selection, a press moves each object to the pointer at its offset and sets
    // ActionHeld. Later movement keeps dragging until the release clears it.
    if (GetSelectedCount() != 0) {
        ActionHeld = 1;
        for (int i = 0; i < GetSelectedCount(); ++i)
            if (GPosRot* object = GetSelected(i))
                VeskSendPos(object, PointFor(object) + GetOffset(i));
        return;
    }
    GObject* made = nullptr;
    // A class id takes precedence over a template; a template creates its class with its stored
    // data. Only a GPosRot result is placed.
    if (CreateClass != 0)
        made = GObject::Create(CreateClass, HGOBJECT(CurrentPlayer), nullptr);
    else if (pCreateTemplate != nullptr)
        made = GObject::Create(pCreateTemplate->ClassId, HGOBJECT(CurrentPlayer), pCreateTemplate->pData);
    if (GPosRot* placed = made != nullptr ? GPosRot::FromObject(made) : nullptr)
        VeskSendPos(placed, PointFor(placed));
}

void GVeskPointer::Input_Delete(CInputData*)
{
    if (bMenuOpen)
        return;
    // Handles are collected and the marks taken off before anything is destroyed. Each handle is
    // looked up again, and one that no longer resolves is skipped.
    CZArray<HGOBJECT> doomed;
    for (int i = 0; i < GetSelectedCount(); ++i)
        if (GPosRot* object = GetSelected(i))
            doomed.Add(object->GetHandle());
    // The base DeSelect is used, so creation mode survives a delete.
    GmvPointer::DeSelect();
    for (HGOBJECT handle : doomed)
        if (GObject* object = GetGobject(handle))
            object->Destroy();
}

void GVeskPointer::Input_ZLock(CInputData*)
{
    if (bMenuOpen)
        return;
    for (int i = 0; i < GetSelectedCount(); ++i)
        if (GPosRot* object = GetSelected(i)) {
            CVector to = object->GetPos();
            // Each selected object is set down onto the height data under its own position.
            to.z = CRenderer::GetHeightData(to);
            VeskSendPos(object, to);
        }
}

// The clipboard file is written whole and read back whole; a stream that does not read back
// cleanly is reported and what it did create stays (the sources are untouched either way).
void GVeskPointer::Clone()
{
    // Handles are kept so the sources can be selected again after DeSelect and the load.
    CZArray<HGOBJECT> sources;
    for (int i = 0; i < GetSelectedCount() && GetSelected(i) != nullptr; ++i)
        sources.Add(GetSelected(i)->GetHandle());
    DeSelect();

    CZFile file;
    // Failing to open the clipboard file for writing ends in vbail; failing to write it is only
    // printed.
    if (file.Open(kCloneFileName, CZFile::kWrite | CZFile::kInDataFolder) != 0)
        vbail("Cannot open temp file for copy..");
    CLoadSaveBuffer out;
    out.Attach(&file, true);
    for (HGOBJECT handle : sources)
        if (GObject* object = GetGobject(handle))
            object->Save(out, true);
    // The copy counts as written only when TerminateSaveFile reports no error and Close returns 0.
    // A failed write skips the load entirely.
    const bool written = !TerminateSaveFile(out) && out.Close() == 0;
    file.Close();
    if (!written)
        std::printf("Editor: the copy could not be written to \"%s\"\n", kCloneFileName);

    if (written) {
        if (file.Open(kCloneFileName, CZFile::kRead | CZFile::kInDataFolder) != 0)
            vbail("Cannot open temp file for copy..");
        CLoadSaveBuffer in;
        in.Attach(&file, false);
        // Loading the stream creates the copies; a failed load or close is reported, and whatever
        // was created stays.
        const bool failed = LoadAll(in, true);
        if (in.Close() != 0 || failed)
            std::printf("Editor: \"%s\" is damaged; the copy is incomplete\n", kCloneFileName);
        file.Close();
    }
    // The sources, not the copies, are selected again, and their offsets are recomputed.
    for (HGOBJECT handle : sources)
        Select(handle);
    ComputeOffsets();
}
