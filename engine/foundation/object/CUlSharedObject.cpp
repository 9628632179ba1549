/*
 * Deletes a shared object from whichever thread's atomic decrement reaches zero.
 */
#include "engine/foundation/object/CUlSharedObject.h"

void Kestrine::CUlSharedObject::Release() const
{
    if (--mRefCount == 0)
        delete this;
}
