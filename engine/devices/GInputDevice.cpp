/*
 * Keeps one static, ordered list of bindings, each tying a recipient's handler and a set of input
 * modes to an input trigger, and calls the handlers of triggers that fire each frame. Bind and
 * Insert add pooled records in GoesAhead order and mark the index stale. MarkDead and
 * ForgetTrigger only zero a record's modes and set bDirty, and Sweep frees those records at the
 * start of the next Process. Process updates the OS layer, rebuilds the index if needed, collects
 * this frame's candidates and evaluates them in list order. Each firing binding's code and
 * controller pairs go into ConsumedList, so no later binding in that frame can fire on the same
 * control. SetCurrentConfig rebuilds every live binding against the triggers of the same label
 * after the switch.
 */
#include "engine/devices/GInputDevice.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/names/CCRC32.h"
#include "core/output/ZOutput.h"
#include "engine/zel/CZelFile.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GInputDevice, 0x0080F001, PEER_NOT_ENGINE_WIDE)

GInputDevice* GInputDevice::pThe;
int GInputDevice::InputConfig;
CZelFile* GInputDevice::pGamepadZel;
int GInputDevice::GamepadIndex = -1;
CCallbackTrigger* GInputDevice::pBindings;
CInputTrigger* GInputDevice::pActiveTriggers;
bool GInputDevice::bDirty = true;
GInputDevice::Consumed GInputDevice::ConsumedList[CONSUMED_PAIRS];
int GInputDevice::ConsumedEnd;
CInputData GInputDevice::Data;
GInputDevice::TriggerIndex GInputDevice::Index;
unsigned long GInputDevice::SweepCount;
unsigned long GInputDevice::BindingsMade;

namespace {

// A definition with this code stands for typed text: it reads no control, never consumes and makes
// the trigger fire as FIRED_TEXT.
const unsigned long kTextCode = 0x00010000;
// Slot ranges for ControlSlot: 0–255, 256–264 and 265–298, so 299 slots in all.
const int kKeyboardSlots = 256, kMouseSlots = 9, kGamepadSlots = 34;

struct GamepadRow {
    const char* Name;
    const char* Suffix;
};

// Controller product names and the button layout file each one uses.
const GamepadRow kGamepads[GInputDevice::GAMEPAD_ROWS] = {
    {"Xbox Controller", "XBoxUSA"},
    {"PS2 DualShock2", "DualShock2PS2"},
    {"FireStorm Dual Power", "ThrustMaster"},
    {"ThrustMaster FireStorm(TM) Dual Power Gamepad", "ThrustMaster"},
    {"InterAct/3dfx SV-262 HammerHead Fx", "HammerHead"},
    {"Interact Gaming Device", "HammerHeadUSB"},
    {"INTERACT GAME CONTROLLER", "Axis"},
    {"AxisPad", "Axis"},
    {"Monstar Gamepad", "DualShock2PC"},
    {"Nostromo n45 Dual Analog Gamepad", "ThrustMaster"},
    {"None", "Axis"},
};

// Conditions 0, 1 and 4 compare the low byte now against the previous read, so they can only pass
// in a frame when that control changed.
bool IsEdgeCondition(const CInputDef& def)
{
    unsigned char condition = def.SubCodes.Condition;
    return def.Code != kTextCode && (condition == 0 || condition == 1 || condition == 4);
}

bool TakesText(const CInputTrigger* trigger)
{
    for (int i = 0; i < trigger->Size; ++i)
        if (trigger->InputDefs[i].Code == kTextCode)
            return true;
    return false;
}

// An edit box taking typing, through a text trigger: the first text binding to fire takes every
// typed character, so the box goes ahead of the game's own text triggers while it holds its
// binding, and gives the typing back when it lets go.
bool TakesTyping(const CCallbackTrigger& binding) { return binding.bTakesTyping && TakesText(binding.pInputTrigger); }

// The order of the binding list: more conditions first, so that Ctrl+S wins over S; among as many
// conditions, the edit boxes taking typing, the one that asked last first; then the game's own
// bindings in the order they were made. A total order of the bindings' own fields, so a list
// rebuilt in any order comes out the same.
bool GoesAhead(const CCallbackTrigger& a, const CCallbackTrigger& b)
{
    // For example, a trigger of two definitions goes ahead of one of one, whatever their
    // registration numbers.
    if (a.pInputTrigger->Size != b.pInputTrigger->Size)
        return a.pInputTrigger->Size > b.pInputTrigger->Size;
    if (TakesTyping(a) != TakesTyping(b))
        return TakesTyping(a);
    // Typing boxes made 5 and 7 order 7 first, and game bindings made 5 and 7 order 5 first. One
    // Bind call gives all its records the same number, so neither goes ahead and Insert puts the
    // later one after the earlier.
    return TakesTyping(a) ? a.Made > b.Made : a.Made < b.Made;
}

} // namespace

GInputDevice::GInputDevice()
{
    // When EditableEvaluation is set, the object gets no setup.
    if (EditableEvaluation != 0)
        return;
    if (InputMode == 0) {
        _printf("InputDevice::InputMode was not initialized.\n");
        InputMode = 1;
    }
    ControllerNumbers[1] = -1;
    // Makes the first Process sweep, which also marks the index stale so it is built.
    bDirty = true;
}

GInputDevice::~GInputDevice()
{
    if (EditableEvaluation != 0)
        return;
    if (pThe == this)
        pThe = nullptr;
    // The list is static, so this ends every binding of every recipient, not only those made
    // through this device.
    MarkDead(HGOBJECT(0));
    Sweep();
    delete pOSInput;
    pOSInput = nullptr;
}

int GInputDevice::SpecifyEditable(EditableInfo*& cursor)
{
    const int count = GObject::SpecifyEditable(cursor);
    AddEditable(cursor, "InputMode", "int", InputMode);
    return count + 1;
}

// Passing the layer already held keeps it alive; passing another deletes the old one.
void GInputDevice::SetOSInput(COSInput* layer)
{
    if (pOSInput != layer)
        delete pOSInput;
    pOSInput = layer;
}

// ---------------------------------------------------------------------------------------------
// Bindings.

void GInputDevice::Insert(const CCallbackTrigger& binding, bool& added)
{
    CCallbackTrigger** link = &pBindings;
    CCallbackTrigger** place = nullptr;
    // The whole list is walked to look for a duplicate, even after the insertion point is found.
    // The point is the link of the first record the new one goes ahead of, or the list's end.
    for (; *link; link = &(*link)->pNext) {
        CCallbackTrigger* b = *link;
        if (b->pInputTrigger == binding.pInputTrigger && b->InputModes == binding.InputModes &&
            b->hRecipient == binding.hRecipient && b->pInputCallback == binding.pInputCallback)
            return;
        if (!place && GoesAhead(binding, *b))
            place = link;
    }
    if (!place)
        place = link;
    CCallbackTrigger* record = CInputRecordPool::Allocate();
    // When the pool has no record, the binding is dropped quietly and added stays as it was.
    if (!record)
        return;
    *record = binding;
    record->pNext = *place;
    *place = record;
    Index.bStale = true;
    added = true;
}

bool GInputDevice::Bind(HGOBJECT recipient, unsigned long triggerKey, unsigned long modes, InputHandler handler,
                        bool takesTyping)
{
    // One number covers every trigger carrying the label, for example the same action in two
    // trigger variants giving two records.
    const unsigned long made = ++BindingsMade;
    bool added = false;
    for (CInputTrigger* trigger = pActiveTriggers; trigger; trigger = trigger->pNext)
        if (trigger->InputLabel == triggerKey)
            Insert(CCallbackTrigger{nullptr, modes, recipient, handler, trigger, made, takesTyping}, added);
    return !added;
}

bool GInputDevice::Register(HGOBJECT recipient, unsigned long triggerKey, unsigned long modes, InputHandler handler)
{
    return Bind(recipient, triggerKey, modes, handler, false);
}

bool GInputDevice::Register(HGOBJECT recipient, const char* triggerName, unsigned long modes, InputHandler handler)
{
    // A null name is hashed as the empty string.
    return Register(recipient, CCRC32::GetCRC(triggerName ? triggerName : ""), modes, handler);
}

bool GInputDevice::RegisterTyping(HGOBJECT recipient, const char* triggerName, unsigned long modes,
                                  InputHandler handler)
{
    return Bind(recipient, CCRC32::GetCRC(triggerName ? triggerName : ""), modes, handler, true);
}

void GInputDevice::MarkDead(HGOBJECT recipient)
{
    // Records are marked, not unlinked, so the pointers in Index.Ordered stay valid while
    // Process's loop, which calls this, still walks them. Process skips marked records because
    // their modes and InputMode share no bit.
    for (CCallbackTrigger* b = pBindings; b; b = b->pNext) {
        if (recipient == 0 || b->hRecipient == recipient) {
            b->InputModes = 0;
            b->hRecipient = HGOBJECT(0);
        }
    }
    bDirty = true;
}

void GInputDevice::UnRegister(HGOBJECT recipient) { MarkDead(recipient); }

bool GInputDevice::IsRegistered(HGOBJECT recipient)
{
    for (CCallbackTrigger* b = pBindings; b; b = b->pNext)
        if (b->InputModes != 0 && b->hRecipient == recipient)
            return true;
    return false;
}

// bDirty is set only when a live record changes, so forgetting an unbound trigger costs no sweep.
void GInputDevice::ForgetTrigger(CInputTrigger* trigger)
{
    for (CCallbackTrigger* b = pBindings; b; b = b->pNext) {
        if (b->pInputTrigger == trigger && b->InputModes != 0) {
            b->InputModes = 0;
            b->hRecipient = HGOBJECT(0);
            bDirty = true;
        }
    }
}

void GInputDevice::Sweep()
{
    CCallbackTrigger** link = &pBindings;
    // Unlinks through the pointer to the link, so the head needs no special case.
    while (*link) {
        CCallbackTrigger* b = *link;
        if (b->InputModes == 0) {
            *link = b->pNext;
            CInputRecordPool::Free(b);
        } else {
            link = &b->pNext;
        }
    }
    bDirty = false;
    // Always stales the index and bumps SweepCount, even when nothing was freed. Process compares
    // SweepCount around each handler call.
    Index.bStale = true;
    ++SweepCount;
}

unsigned long GInputDevice::Mode(unsigned long mode)
{
    // Zero only reads the mode, and setting the current mode again keeps the queue.
    if (mode != 0 && mode != InputMode) {
        InputMode = mode;
        FlushCharacterQueue();
    }
    return InputMode;
}

// ---------------------------------------------------------------------------------------------
// Characters.

int GInputDevice::CharacterCount() const
{
    int count = 0;
    // The count is at most 128, even when no zero terminator is present.
    while (count < CHARACTER_QUEUE_SIZE && Characters[count] != 0)
        ++count;
    return count;
}

// A zero would end the queue early, so it is not queued.
void GInputDevice::Character(int ch)
{
    int count = CharacterCount();
    // At most 126 characters are queued, so the terminator written at count + 1 stays inside the
    // 128 slots. For example, count 125 writes slot 125 and a zero at 126, and count 126 is
    // refused.
    if (ch == 0 || count >= MAX_QUEUED_CHARACTERS)
        return;
    Characters[count] = (unsigned long)ch;
    Characters[count + 1] = 0;
}

void GInputDevice::FlushCharacterQueue() { Characters[0] = 0; }

// ---------------------------------------------------------------------------------------------
// Controllers and configurations.

void GInputDevice::SetControllerNumber(int player, int controller)
{
    if (player >= 0 && player < CONTROLLER_SLOTS)
        ControllerNumbers[player] = controller;
}

void GInputDevice::ClearControllerSetup() { GamepadIndex = -1; }

// Players beyond the table (handles carry 16 bits of player) read the first controller.
int GInputDevice::ControllerOf(HGOBJECT handle) const
{
    WORD player = handle.Player();
    // A player of 11 or above reads 0.
    return player < CONTROLLER_SLOTS ? ControllerNumbers[player] : 0;
}

int GInputDevice::FindGamepadRow(const char* name)
{
    int best = -1, bestLength = 0;
    for (int row = 0; row < GAMEPAD_ROWS; ++row) {
        const char* a = kGamepads[row].Name;
        int length = 0;
        // Compares the leading characters only. A name sharing 20 characters with one row and 3
        // with another picks the first, and the strict comparison keeps the earlier row on a tie.
        while (a[length] && name[length] && a[length] == name[length])
            ++length;
        if (length > bestLength) {
            best = row;
            bestLength = length;
        }
    }
    return best;
}

const char* GInputDevice::GamepadSuffix(int row) { return row >= 0 && row < GAMEPAD_ROWS ? kGamepads[row].Suffix : ""; }

// A layout file the data does not hold leaves the controller without one rather than ending
// the game: the buttons still work through the default triggers.
void GInputDevice::LoadGamepadZel()
{
    // With no layer, the row is looked up for "None".
    int row = FindGamepadRow(pOSInput ? pOSInput->GetName() : "None");
    // The layout is reloaded only when the row differs from GamepadIndex, so setting GamepadIndex
    // to -1 forces a reload. A longer file name would be cut at 63 characters.
    if (row >= 0 && row != GamepadIndex) {
        delete pGamepadZel;
        pGamepadZel = nullptr;
        char name[64];
        std::snprintf(name, sizeof name, "Gamepad%s.zel", kGamepads[row].Suffix);
        if (CZelFile::Exists(name)) {
            pGamepadZel = new CZelFile;
            pGamepadZel->Load(name);
        } else {
            _printf("No gamepad layout file \"%s\"\n", name);
        }
        GamepadIndex = row;
    }
    // pThe is set even when no layout changes or loads.
    pThe = this;
}

void GInputDevice::SetCurrentConfig(int config)
{
    if (config == InputConfig)
        return;
    // This first sweep drops dead records, so only live bindings are saved. The copies outlive the
    // records that the MarkDead and Sweep below return to the pool.
    Sweep();
    // A binding is made again, to the triggers of its label in the new configuration, keeping its
    // place: its registration number and whether it takes typing.
    std::vector<std::pair<CCallbackTrigger, unsigned long>> saved;
    for (CCallbackTrigger* b = pBindings; b; b = b->pNext)
        saved.push_back({*b, b->pInputTrigger->InputLabel});
    MarkDead(HGOBJECT(0));
    Sweep();
    InputConfig = config;
    GamepadIndex = -1;
    LoadGamepadZel();
    // The copied trigger and pNext pointers are stale: the trigger is replaced here and Insert
    // overwrites pNext. A label with no trigger after the switch loses its binding.
    for (auto& [binding, label] : saved) {
        bool added = false;
        for (CInputTrigger* trigger = pActiveTriggers; trigger; trigger = trigger->pNext)
            if (trigger->InputLabel == label) {
                binding.pInputTrigger = trigger;
                Insert(binding, added);
            }
    }
}

// ---------------------------------------------------------------------------------------------
// Evaluation.

bool GInputDevice::TestCondition(unsigned char condition, unsigned long now, unsigned long before, int& result)
{
    // Conditions 0, 1 and 4 look only at the low byte. For example, now 0x0101 and before 0x0100
    // pass condition 0, while 2 and 3 test the whole value.
    unsigned char lowNow = (unsigned char)(now & 0xFF), lowBefore = (unsigned char)(before & 0xFF);
    switch (condition) {
    case 0:
        return lowNow != 0 && lowBefore == 0;
    case 1:
        return lowNow == 0 && lowBefore != 0;
    case 2:
        return now != 0;
    case 3:
        return now == 0;
    case 4:
        return lowNow != lowBefore;
    case 5:
        // Condition 5 always passes and changes the result to FIRED_STREAM. Unknown conditions
        // never pass.
        result = FIRED_STREAM;
        return true;
    default:
        return false;
    }
}

bool GInputDevice::IsConsumed(unsigned long code, int controller, int end) const
{
    for (int i = 0; i < end; ++i)
        if (ConsumedList[i].Code == code && ConsumedList[i].Controller == controller)
            return true;
    return false;
}

int GInputDevice::EvaluateTrigger(CCallbackTrigger* binding, unsigned long presentDevices)
{
    CInputTrigger* trigger = binding->pInputTrigger;
    int controller = ControllerOf(binding->hRecipient);
    int result = FIRED;
    int noted = ConsumedEnd;
    // Every definition must pass, and a definition on a device that is not present fails the whole
    // trigger.
    for (int i = 0; i < trigger->Size; ++i) {
        const CInputDef& def = trigger->InputDefs[i];
        if (!(def.SubCodes.Device & presentDevices))
            return NOT_FIRED;
        if (def.Code == kTextCode) {
            result = FIRED_TEXT;
            continue;
        }
        unsigned long now = pOSInput->GetInput(def.SubCodes.Device, def.SubCodes.Control, controller, 0);
        Data.Words[i] = now;
        unsigned char condition = def.SubCodes.Condition;
        // The previous value is read only for conditions that compare against it.
        unsigned long before = condition == 2 || condition == 3 || condition == 5
                                   ? 0
                                   : pOSInput->GetInput(def.SubCodes.Device, def.SubCodes.Control, controller, 1);
        if (!TestCondition(condition, now, before, result))
            return NOT_FIRED;
        // Checks only the pairs committed by earlier bindings this frame, so a trigger's own
        // definitions never block each other.
        if (IsConsumed(def.Code, controller, ConsumedEnd))
            return NOT_FIRED;
        // A full list notes nothing more: the pairs it holds still consume.
        if (noted < CONSUMED_PAIRS)
            ConsumedList[noted++] = Consumed{def.Code, controller};
    }
    // The trigger's pairs, written past ConsumedEnd, are committed only when every definition
    // passed, so a failed trigger consumes nothing. Pairs carry the controller, so the same
    // control on two controllers does not clash.
    ConsumedEnd = noted;
    // After the per-definition values, which text definitions leave unwritten, comes the trigger's
    // InputValue.
    Data.Words[trigger->Size] = trigger->InputValue;
    return result;
}

void GInputDevice::DeliverText(GObject* recipient, InputHandler handler)
{
    int count = CharacterCount();
    // One handler call per queued character, each in Words[0]. Because the queue is then emptied,
    // a later text binding in the same frame makes no calls.
    for (int i = 0; i < count; ++i) {
        Data.Words[0] = Characters[i];
        (recipient->*handler)(&Data);
    }
    FlushCharacterQueue();
}

void GInputDevice::Fire(CCallbackTrigger* binding, GObject* recipient, int result)
{
    if (result == FIRED_TEXT)
        DeliverText(recipient, binding->pInputCallback);
    else
        (recipient->*binding->pInputCallback)(&Data);
}

int GInputDevice::ControlSlot(unsigned char device, unsigned short control)
{
    // For example, device 2, control 3 gives 259, and device 4, control 0 gives 265. Anything out
    // of range gives -1.
    if (device == 1 && control < kKeyboardSlots)
        return control;
    if (device == 2 && control < kMouseSlots)
        return kKeyboardSlots + control;
    if (device == 4 && control < kGamepadSlots)
        return kKeyboardSlots + kMouseSlots + control;
    return -1;
}

void GInputDevice::RebuildIndex()
{
    TriggerIndex& index = Index;
    index.Ordered.clear();
    index.Always.clear();
    index.ByControl.resize(kKeyboardSlots + kMouseSlots + kGamepadSlots);
    for (std::vector<int>& slot : index.ByControl)
        slot.clear();
    for (CCallbackTrigger* b = pBindings; b; b = b->pNext) {
        int position = int(index.Ordered.size());
        index.Ordered.push_back(b);
        int slot = -1;
        CInputTrigger* trigger = b->pInputTrigger;
        // A single edge definition is enough to file the binding, since every definition must
        // pass. A binding with no edge definition that maps to a slot goes under Always.
        for (int i = 0; i < trigger->Size && slot < 0; ++i)
            if (IsEdgeCondition(trigger->InputDefs[i]))
                slot = ControlSlot(trigger->InputDefs[i].SubCodes.Device, trigger->InputDefs[i].SubCodes.Control);
        if (slot >= 0)
            index.ByControl[slot].push_back(position);
        else
            index.Always.push_back(position);
    }
    // Seen is sized to the bindings and stays all zero between frames.
    index.Seen.assign(index.Ordered.size(), 0);
    index.Changed.resize(kKeyboardSlots + kMouseSlots + kGamepadSlots + 1);
    index.bStale = false;
}

// This frame's candidates, in binding order: the bindings tried every frame and those filed
// under a control that changed. Without a list of changes every binding is a candidate.
void GInputDevice::CollectCandidates()
{
    TriggerIndex& index = Index;
    index.Candidates.clear();
    int changed = pOSInput->GetChangedControls(index.Changed.data(), int(index.Changed.size()));
    // A negative count means the layer has no list of changed controls.
    if (changed < 0) {
        for (int i = 0; i < int(index.Ordered.size()); ++i)
            index.Candidates.push_back(i);
        return;
    }
    index.Candidates = index.Always;
    for (int c = 0; c < changed; ++c) {
        int slot = ControlSlot(index.Changed[c].Device, index.Changed[c].Control);
        if (slot < 0)
            continue;
        for (int position : index.ByControl[slot]) {
            // Seen keeps a binding from being added twice when the same control is reported more
            // than once.
            if (!index.Seen[position]) {
                index.Seen[position] = 1;
                index.Candidates.push_back(position);
            }
        }
    }
    for (int position : index.Candidates)
        index.Seen[position] = 0;
    // Positions are indices into Ordered, so sorting restores the order of the binding list.
    std::sort(index.Candidates.begin(), index.Candidates.end());
}

bool GInputDevice::Process()
{
    // A sweep stales the index, so it is rebuilt below.
    if (bDirty)
        Sweep();
    if (!pOSInput)
        return false;
    unsigned long present = pOSInput->Update();
    // Consumption lasts one frame.
    ConsumedEnd = 0;
    if (Index.bStale)
        RebuildIndex();
    CollectCandidates();
    for (int position : Index.Candidates) {
        CCallbackTrigger* binding = Index.Ordered[position];
        if (!(binding->InputModes & InputMode))
            continue;
        GObject* recipient = GObject::GetGobject(binding->hRecipient);
        if (!recipient) {
            // Ends every binding of that handle. The loop goes on safely because MarkDead does not
            // unlink.
            MarkDead(binding->hRecipient);
            continue;
        }
        int result = EvaluateTrigger(binding, present);
        if (result == NOT_FIRED)
            continue;
        unsigned long sweeps = SweepCount;
        Fire(binding, recipient, result);
        // A handler that switched the configuration returned this frame's bindings to the
        // pool: the rest of the frame would read recycled records, so it ends here.
        if (SweepCount != sweeps)
            break;
    }
    // Always returns false.
    return false;
}
