/*
 * Registers GTarget for peers; its constructor puts it to sleep forever whenever
 * EditableEvaluation is zero.
 */
#include "engine/object/GTarget.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GTarget, 0x80008000, PEER_MAY_MAKE)

GTarget::GTarget()
{
    if (EditableEvaluation == 0)
        Sleep(SLEEP_FOREVER);
}
