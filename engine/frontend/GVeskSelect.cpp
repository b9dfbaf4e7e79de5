/*
 * Registers the GVeskSelect mark class with the object system.
 */
#include "engine/frontend/GVeskSelect.h"

IMPLEMENT_GOBJECT_FOR_PEERS(GVeskSelect, 0x00808000, PEER_NOT_ACTS_ON_GAME)
