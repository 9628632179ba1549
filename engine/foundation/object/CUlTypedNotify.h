// Change notification: a model object tells its class's distributor that it changed or is about to
// die, and the distributor tells every listener.
#pragma once

#include "engine/foundation/containers/CUlList.h"
#include "engine/foundation/object/CUlRunTimeTypeInfo.h"
#include "engine/foundation/threads/CUlReadWriteLock.h"

/// A listener. It may be called from any thread, and never owns the object.
class CUlTypedNotify
{
public:
    virtual void OnChanged(CUlRunTimeTypeInfo* /*object*/) {}
    virtual void OnNotify(CUlRunTimeTypeInfo* /*object*/) {}
    virtual void OnDeleted(CUlRunTimeTypeInfo* /*object*/) {}

protected:
    ~CUlTypedNotify() = default;
};

/// Calls its listeners in the order they joined, under a read lock. During its call a listener may
/// remove itself but no other, and must not wait for a thread that is joining or leaving.
class CUlTypedNotifyDistributor : public CUlTypedNotify
{
public:
    virtual ~CUlTypedNotifyDistributor() = default;

    /// A listener must leave before it is destroyed.
    void AddListener(CUlTypedNotify* listener);
    /// Removes the listener's first entry, if any.
    void RemoveListener(CUlTypedNotify* listener);

    void OnChanged(CUlRunTimeTypeInfo* object) override { OnChangedExcept(object, nullptr); }
    void OnNotify(CUlRunTimeTypeInfo* object) override { OnNotifyExcept(object, nullptr); }
    void OnDeleted(CUlRunTimeTypeInfo* object) override { OnDeletedExcept(object, nullptr); }

    virtual void OnChangedExcept(CUlRunTimeTypeInfo* object, const CUlTypedNotify* skipped);
    virtual void OnNotifyExcept(CUlRunTimeTypeInfo* object, const CUlTypedNotify* skipped);
    virtual void OnDeletedExcept(CUlRunTimeTypeInfo* object, const CUlTypedNotify* skipped);

private:
    using Notification = void (CUlTypedNotify::*)(CUlRunTimeTypeInfo*);

    void Forward(Notification notification, CUlRunTimeTypeInfo* object,
                 const CUlTypedNotify* skipped);

    CUlList<CUlTypedNotify> mListeners;
    CUlReadWriteLock mLock;
};
