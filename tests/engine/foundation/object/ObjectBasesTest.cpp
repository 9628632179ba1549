/*
 * Checks copy-on-write undo blocks, listener distribution and unique ids. The undo test passes one
 * block between a copy-on-write holder and a counted reference, so the reference count decides
 * whether an edit happens in place or in a copy. The listener test records its calls as letters,
 * and the thread test repeats such operations on shared objects from four threads.
 */
#include "engine/foundation/object/CUlTypedNotify.h"
#include "engine/foundation/object/CUlUndoData.h"
#include "engine/foundation/object/CUlUniqueObject.h"

#include <gmock/gmock.h>

#include <set>
#include <thread>

namespace {

using Kestrine::CUlSharedRef;

// Kind serves only to make distinct types, so CData<1> has a class id of its own and can be
// refused where CData<0> is held.
template <int Kind>
struct CData : CUlUndoData
{
    CData() { AddClassId(GetClassId()); }
    static uint32_t GetClassId() { return ClassIdOf<CData>(); }
    // Divides the block's size among its holders, so the reference count must not be zero here.
    uint32_t GetMemorySize() const override { return sizeof *this / GetRefCount(); }

    int value = 0;
};

struct CRecorder : CUlTypedNotify
{
    void OnChanged(CUlRunTimeTypeInfo*) override { calls += 'c'; }
    void OnDeleted(CUlRunTimeTypeInfo*) override { calls += 'd'; }
    void OnNotify(CUlRunTimeTypeInfo*) override
    {
        calls += 'n';
        if (leaves)
            leaves->RemoveListener(this);
    }

    std::string calls;
    // When set, the recorder removes itself from this distributor while OnNotify is still being
    // delivered.
    CUlTypedNotifyDistributor* leaves = nullptr;
};

TEST(Undo, ARecordKeepsItsContentsThroughEdits)
{
    CUlCopyOnWrite<CData<0>> data;
    const CData<0>* first = &*data;
    data.MakeDataUnique().value = 1;
    EXPECT_EQ(&*data, first) << "an unshared block is edited in place";

    // After the restore the holders are data and record, hence a count of 2. The next edit must
    // therefore copy, which leaves record alone with the old value 1.
    const auto record = CUlSharedRef<CUlUndoData>::Adopt(data.GetUndoData());
    EXPECT_TRUE(data.RestoreUndoData(record.Get()));
    EXPECT_EQ(record->GetRefCount(), 2u);
    data.MakeDataUnique().value = 2;
    EXPECT_EQ(record->GetRefCount(), 1u);
    EXPECT_THAT(std::vector(data->GetClassIds().begin(), data->GetClassIds().end()),
                testing::ElementsAre(CUlRunTimeTypeInfo::GetClassId(), CUlUndoData::GetClassId(),
                                     CData<0>::GetClassId()));

    EXPECT_FALSE(data.RestoreUndoData(Kestrine::MakeSharedRef<CData<1>>().Get()));
    EXPECT_EQ(data->value, 2);
    EXPECT_TRUE(data.RestoreUndoData(record.Get()));
    EXPECT_EQ(data->value, 1);
}

TEST(Notify, ListenersMayBeSkippedAndMayLeaveDuringACall)
{
    CUlTypedNotifyDistributor distributor;
    CRecorder leaver, twice, stranger;
    leaver.leaves = &distributor;
    // One listener is registered twice. The exception skips both its entries, OnNotify reaches
    // both ("nn"), and one removal takes away one entry, so OnDeleted adds a single "d".
    for (CRecorder* listener : {&leaver, &twice, &twice})
        distributor.AddListener(listener);
    distributor.RemoveListener(&stranger);

    distributor.OnChangedExcept(nullptr, &twice);
    distributor.OnNotify(nullptr);
    distributor.RemoveListener(&twice);
    distributor.OnDeleted(nullptr);
    EXPECT_EQ(leaver.calls, "cn");
    EXPECT_EQ(twice.calls, "nnd");
}

TEST(ObjectThreads, IdsReferencesAndListenersAreSafeToShare)
{
    constexpr size_t kThreads = 4, kRounds = 300;
    struct CQuiet : CUlTypedNotify
    {};
    CUlTypedNotifyDistributor distributor;
    const CUlCopyOnWrite<CData<2>> shared;
    const CUlUniqueObject original;
    std::vector<uint32_t> ids(kThreads * kRounds);
    {
        // A jthread joins when destroyed, so the end of this block waits for the workers before
        // the results are read.
        std::vector<std::jthread> threads;
        for (size_t thread = 0; thread < kThreads; ++thread)
            threads.emplace_back([&, thread] {
                for (size_t round = 0; round < kRounds; ++round) {
                    // Each thread writes its own slice of ids, which therefore needs no lock.
                    ids[thread * kRounds + round] = CUlUniqueObject(original).GetID();
                    // The temporary copy shares the block until MakeDataUnique gives it its own,
                    // so shared keeps the value 0.
                    CUlCopyOnWrite(shared).MakeDataUnique().value = 1;
                    CData<3> sender;
                    CQuiet listener;
                    distributor.AddListener(&listener);
                    distributor.OnChanged(&sender);
                    // The listener lives for one round, so it must leave before its storage goes.
                    distributor.RemoveListener(&listener);
                }
            });
    }
    EXPECT_EQ(std::set(ids.begin(), ids.end()).size(), ids.size());
    EXPECT_EQ(shared->value, 0);
    EXPECT_EQ(shared->GetRefCount(), 1u);
}

} // namespace
