/*
 * Runs a caller's look at a source inside one vbDnSourceWait scope.
 */
#include "vbDnSourceLook.h"

#include "download/vbDnSourceWait.h"

void vbDnLookAtSource(const std::function<void()>& look)
{
    vbDnSourceWait wait;
    look();
}
