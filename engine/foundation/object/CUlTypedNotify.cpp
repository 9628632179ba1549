/*
 * Keeps a list of listeners under a read-write lock and passes each notification on to them. The
 * three Except methods differ only in the member function they hand to Forward, which walks the
 * list. The plain overrides in the header take the same path with null as the listener to skip.
 */
#include "engine/foundation/object/CUlTypedNotify.h"

void CUlTypedNotifyDistributor::AddListener(CUlTypedNotify* listener)
{
    const CUlWriteGuard guard(mLock);
    mListeners.AddTail(listener);
}

void CUlTypedNotifyDistributor::RemoveListener(CUlTypedNotify* listener)
{
    const CUlWriteGuard guard(mLock);
    mListeners.RemoveNode(mListeners.Find(listener));
}

void CUlTypedNotifyDistributor::OnChangedExcept(CUlRunTimeTypeInfo* object,
                                                const CUlTypedNotify* skipped)
{
    Forward(&CUlTypedNotify::OnChanged, object, skipped);
}

void CUlTypedNotifyDistributor::OnNotifyExcept(CUlRunTimeTypeInfo* object,
                                               const CUlTypedNotify* skipped)
{
    Forward(&CUlTypedNotify::OnNotify, object, skipped);
}

void CUlTypedNotifyDistributor::OnDeletedExcept(CUlRunTimeTypeInfo* object,
                                                const CUlTypedNotify* skipped)
{
    Forward(&CUlTypedNotify::OnDeleted, object, skipped);
}

void CUlTypedNotifyDistributor::Forward(Notification notification, CUlRunTimeTypeInfo* object,
                                        const CUlTypedNotify* skipped)
{
    const CUlReadGuard guard(mLock);
    // The position moves on before the call, so that a listener may remove itself.
    for (auto* position = mListeners.GetHeadNode(); position;) {
        CUlTypedNotify* listener = mListeners.GetNext(position);
        // The call through the member pointer is still virtual, so it reaches the listener's own
        // override, which may be another distributor's.
        if (listener != skipped)
            (listener->*notification)(object);
    }
}
