/*
 * Runs a state machine for a parent object. Each state is a member function of the parent, with a
 * list of transitions, and each transition has a condition member function, a target state and a
 * priority. TransitionCondition builds these lists. SetTable turns each target function into its
 * state record and registers the list under the parent's class id, and GetRegisteredTable takes
 * that list for another table. SetState picks the current state by name key. Each Process call
 * fires the first transition whose condition holds, or else runs the current state. States and
 * transitions come from two pools that every table in the file shares.
 */
#include "engine/object/GStateTable.h"

#include "core/names/CCRC32.h"
#include "core/output/ZOutput.h"
#include "engine/object/CRecordPool.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GStateTable, 0x08800010, PEER_NOT_SETS_UP_ENGINE)

namespace {

CRecordPool<CState> StatePool;
CRecordPool<CTrigger> TriggerPool;

// Takes the transition with this condition out of a state's list; null when there is none.
CTrigger* UnlinkTrigger(CState* state, ConditionFunction condition)
{
    // Walking the links rather than the nodes makes removing the head the same single write as
    // removing any later node.
    for (CTrigger** link = &state->pTriggers; *link != nullptr; link = &(*link)->pNext) {
        CTrigger* trigger = *link;
        if (trigger->pCondition == condition) {
            *link = trigger->pNext;
            trigger->pNext = nullptr;
            return trigger;
        }
    }
    return nullptr;
}

// Before the first transition of strictly lower priority: equals keep their definition order.
void InsertByPriority(CState* state, CTrigger* trigger)
{
    CTrigger** link = &state->pTriggers;
    // With priorities 5, 3, 3, 1, a new 3 passes both 3s and goes in before the 1. Process tests
    // higher priorities first.
    while (*link != nullptr && (*link)->Priority >= trigger->Priority)
        link = &(*link)->pNext;
    trigger->pNext = *link;
    *link = trigger;
}

} // namespace

void CState::DeleteTriggers()
{
    while (CTrigger* trigger = pTriggers) {
        pTriggers = trigger->pNext;
        TriggerPool.Free(trigger);
    }
}

void CState::FixToState(CState* list)
{
    for (CTrigger* trigger = pTriggers; trigger != nullptr; trigger = trigger->pNext) {
        // Reset first, so a target function with no state in the list leaves the transition null,
        // and Process skips it.
        trigger->pTarget = nullptr;
        for (CState* state = list; state != nullptr; state = state->pNext)
            if (state->pFunction == trigger->pTargetFunction) {
                trigger->pTarget = state;
                break;
            }
    }
}

// A live table does nothing until it is given its class's table, a state or a wake-up.
GStateTable::GStateTable()
{
    if (EditableEvaluation != 0)
        return;
    bFirstTime = true;
    Sleep(SLEEP_FOREVER);
}

CTrigger* GStateTable::TransitionCondition(StateFunction state, ConditionFunction condition, StateFunction target,
                                           BYTE priority, const char* stateName)
{
    if (state == nullptr)
        vbail("state is null!!");

    CState* entry = FindState(state);
    if (entry == nullptr) {
        entry = StatePool.Alloc();
        entry->pFunction = state;
        // Appended at the end, so states keep the order in which they were first defined.
        CState** link = &pStates;
        while (*link != nullptr)
            link = &(*link)->pNext;
        *link = entry;
    }
    // Taken again on every call, so the last name given for a state wins.
    entry->NameKey = CCRC32::GetCRC(stateName);
    // A null condition only registers the state.
    if (condition == nullptr)
        return nullptr;

    // Giving a state the same condition again reuses its record: target and priority are
    // overwritten and it moves to its new place, so no duplicate arises.
    CTrigger* trigger = UnlinkTrigger(entry, condition);
    if (trigger == nullptr)
        trigger = TriggerPool.Alloc();
    trigger->pCondition = condition;
    trigger->pTargetFunction = target;
    trigger->Priority = priority;
    InsertByPriority(entry, trigger);
    return trigger;
}

CState* GStateTable::FindState(StateFunction function)
{
    for (CState* state = pStates; state != nullptr; state = state->pNext)
        if (state->pFunction == function)
            return state;
    return nullptr;
}

CState* GStateTable::FindState(DWORD nameKey)
{
    for (CState* state = pStates; state != nullptr; state = state->pNext)
        if (state->NameKey == nameKey)
            return state;
    return nullptr;
}

bool GStateTable::SetState(DWORD nameKey)
{
    // Setting the current state again changes nothing: bFirstTime stays as it is, so the state's
    // first-time run is not repeated.
    if (pCurrentState != nullptr && pCurrentState->NameKey == nameKey)
        return true;
    CState* state = FindState(nameKey);
    if (state == nullptr)
        return false;
    pCurrentState = state;
    CurrentKey = nameKey;
    bFirstTime = true;
    pEvaluating = nullptr;
    PrevStateFunction = nullptr;
    return true;
}

void GStateTable::ClearState(StateFunction function)
{
    if (CState* state = FindState(function))
        state->DeleteTriggers();
}

void GStateTable::DeleteState(StateFunction function)
{
    for (CState** link = &pStates; *link != nullptr; link = &(*link)->pNext) {
        CState* state = *link;
        if (state->pFunction != function)
            continue;
        *link = state->pNext;
        // Forgetting the current state makes Process stop instead of calling through a freed
        // record.
        if (pCurrentState == state)
            pCurrentState = nullptr;
        state->DeleteTriggers();
        StatePool.Free(state);
        return;
    }
}

void GStateTable::DeleteTrigger(StateFunction function, ConditionFunction condition)
{
    if (CState* state = FindState(function))
        if (CTrigger* trigger = UnlinkTrigger(state, condition))
            TriggerPool.Free(trigger);
}

void GStateTable::ClearTable()
{
    while (CState* state = pStates) {
        pStates = state->pNext;
        state->DeleteTriggers();
        StatePool.Free(state);
    }
    pCurrentState = nullptr;
    pNextState = nullptr;
}

void GStateTable::SetTable()
{
    // Process reads pTarget, not pTargetFunction, so targets must be resolved here before the
    // table runs.
    for (CState* state = pStates; state != nullptr; state = state->pNext)
        state->FixToState(pStates);
    if (pParent != nullptr)
        RegisterStateTable(pStates, pParent->GetClassId());
}

void GStateTable::GetRegisteredTable()
{
    pStates = pParent != nullptr ? GetStateTable(pParent->GetClassId()) : nullptr;
    // Without a registered table the object sleeps until something wakes it.
    if (pStates != nullptr)
        Wakeup();
    else
        Sleep(SLEEP_FOREVER);
}

// A transition whose target state does not exist cannot fire: it would leave the machine
// without a state.
bool GStateTable::Process()
{
    if (pCurrentState == nullptr || pParent == nullptr)
        return false;

    CTrigger* fired = nullptr;
    // pEvaluating names the transition under test while its condition runs, and is null again
    // after the loop.
    for (pEvaluating = pCurrentState->pTriggers; pEvaluating != nullptr; pEvaluating = pEvaluating->pNext)
        if (pEvaluating->pTarget != nullptr && (pParent->*pEvaluating->pCondition)(bFirstTime)) {
            fired = pEvaluating;
            break;
        }
    pEvaluating = nullptr;

    if (fired == nullptr) {
        (pParent->*pCurrentState->pFunction)();
        bFirstTime = false;
        return false;
    }

    PrevStateFunction = pCurrentState->pFunction;
    pNextState = fired->pTarget;
    CurrentKey = pNextState->NameKey;
    (pParent->*pCurrentState->pFunction)();
    bFirstTime = true;
    pCurrentState = pNextState;
    return false;
}
