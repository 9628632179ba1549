// The typed operations, the change hook, views and copying.
#include "engine/foundation/system/CUlMacAddresses.h"
#include "engine/settings/storage/CUlStorageSubLevel.h"
#include "engine/settings/storage/CUlStorageValidated.h"
#include "engine/settings/values/CUlPropertyList.h"

#include <gmock/gmock.h>

#include <thread>

namespace {

using testing::ElementsAre;

// Tests a store that saves into a string, so no file is involved. The string is declared first
// because the store is given its address and must not outlive it.
class Storage : public testing::Test
{
protected:
    // A missing value reads as "(none)", which keeps it apart from one that exists and is empty.
    CUlString Text(const char* path) const { return mStore.GetString(path, "(none)"); }

    CUlString mFile;
    CUlStorageValidated mStore{&mFile, "values", true};
};

// Writes down each call as one line, such as "b=-1 refused!": path, value, verdict, and then the
// validator's message.
struct SListener : CUlStorageValidated::INotify
{
    void OnValueChanged(const CUlString& path, CUlStorage&, CUlValue* value, bool accepted,
                        CUlString& message) override
    {
        heard.push_back(path + "=" + value->GetString() + (accepted ? "" : " refused") + message);
        if (then)
            then();
    }

    std::vector<CUlString> heard;
    // Runs inside the notification, so a test can change the store or its listeners while the
    // store is still calling them.
    std::function<void()> then;
};

TEST_F(Storage, AGetFallsBackAndLeavesTheTextAlone)
{
    mStore.SetText("a", "12abc");
    // The 32-bit read refuses a number with letters after it and falls back, while the 64-bit one
    // below takes the leading digits, 12. The name "A" finds "a".
    EXPECT_EQ(mStore.GetUInt("A", 5), 5u);
    EXPECT_EQ(mStore.GetDouble("A", 0.5), 0.5);
    EXPECT_EQ(mStore.GetUInt64("A", 5), 12u);
    EXPECT_TRUE(mStore.GetBool("A", true));
    EXPECT_EQ(mStore.GetTimeCode("A", CUlTimeCode(7, 25, false)).GetFrameCount(), 7);
    EXPECT_EQ(mStore.GetInt("missing", -3), -3);
    EXPECT_EQ(Text("a"), "12abc");
    EXPECT_EQ(mStore.GetValueCount(), 1u);

    mStore.SetText("a", "256");
    // 256 is a proper number but one too large for a byte, so the fallback is returned instead of
    // a wrapped 0.
    EXPECT_EQ(mStore.GetByte("a", 9), 9);
    mStore.SetText("a", "1,2,x,4");
    // Each of the four numbers falls back by itself: only the unreadable third one is taken from
    // the defaults.
    EXPECT_THAT(mStore.GetIntQuad("a", {5, 6, 7, 8}), ElementsAre(1, 2, 7, 8));

    uint8_t bytes[2] = {};
    // A text that is no binary data is a failure, whereas a missing value counts as success and
    // fills the whole buffer with the given byte.
    EXPECT_FALSE(mStore.GetBinary("a", bytes, 2, 1));
    EXPECT_TRUE(mStore.GetBinary("missing", bytes, 2, 9));
    EXPECT_THAT(bytes, ElementsAre(9, 9));
}

TEST_F(Storage, GetOrCreateCreatesAndRepairs)
{
    EXPECT_EQ(mStore.GetOrCreateInt("a", -4), -4);
    // The value exists by now, so the new default is ignored.
    EXPECT_EQ(mStore.GetOrCreateInt("a", 8), -4);
    EXPECT_TRUE(mStore.GetOrCreateBool("a", true));
    EXPECT_EQ(Text("a"), "1");

    mStore.SetText("a", "3,x");
    // The readable half is kept and the other taken from the default. Unlike a plain get, this
    // writes the repaired pair back.
    EXPECT_THAT(mStore.GetOrCreateIntPair("a", {8, 9}), ElementsAre(3, 9));
    EXPECT_EQ(Text("a"), "3,9");
    mStore.SetText("a", "1,2,x,4");
    EXPECT_THAT(mStore.GetOrCreateIntQuad("a", {5, 6, 7, 8}), ElementsAre(1, 2, 7, 8));
    EXPECT_EQ(Text("a"), "1,2,7,8");

    // The defaults are 9 for the 32-bit read and 7 for the byte, so these numbers in the table
    // mark texts that could not be used.
    const struct
    {
        const char* text;
        uint32_t asUInt, asByte;
    } numbers[] = {{"4294967295", 4294967295u, 7},
                   {"255", 255, 255},
                   {"-1", 4294967295u, 7}, // a 32-bit strtoul negates
                   {"", 9, 7}};
    for (const auto& n : numbers) {
        mStore.SetText("u", n.text);
        mStore.SetText("b", n.text);
        EXPECT_EQ(mStore.GetOrCreateUInt("u", 9), n.asUInt) << n.text;
        EXPECT_EQ(mStore.GetOrCreateByte("b", 7), n.asByte) << n.text;
        // Reading with another default, 0, shows that the result was stored and not just returned.
        EXPECT_EQ(mStore.GetUInt("u", 0), n.asUInt) << "stored";
        EXPECT_EQ(mStore.GetByte("b", 0), n.asByte) << "stored";
    }

    mStore.SetText("a", "");
    // An empty text is a valid string, so the default is not used. The 64-bit read gives 0 for it,
    // unlike the 32-bit one in the table above.
    EXPECT_EQ(mStore.GetOrCreateString("a", "fallback"), "");
    EXPECT_EQ(mStore.GetOrCreateUInt64("a", 5), 0u);
    // 26 frames at 25 frames per second are one second and one frame.
    mStore.GetOrCreateTimeCode("a", CUlTimeCode(26, 25, false));
    EXPECT_EQ(Text("a"), "00:00:01:01 (25 fps)");

    mStore.SetText("a", "00:00:01:01");
    EXPECT_FALSE(mStore.GetTimeCode("a", {}).HasFrameRate());
    EXPECT_TRUE(mStore.GetOrCreateTimeCode("a", {}).HasFrameRate());

    mStore.SetDouble("a", 0.1234567);
    // This read returns the rounded number, but the store keeps every digit, as the plain get
    // after it shows.
    EXPECT_EQ(mStore.GetOrCreateDouble("a", 0), 0.12346);
    EXPECT_EQ(mStore.GetDouble("a", 0), 0.1234567);
}

TEST_F(Storage, ACreatedColourReadsBackWhateverItsDigits)
{
    // The lists name the bytes from the lowest up: 0x1000 has 16 in its second byte and becomes
    // "0,16,0,0". Two of the colours stay plain decimal numbers.
    const std::pair<uint32_t, const char*> cases[] = {
        {0xFF0000FF, "4278190335"}, {255, "255"},         {12, "12,0,0,0"},
        {0x1000, "0,16,0,0"},       {0x20000, "0,0,2,0"}, {0x01020304, "4,3,2,1"}};
    for (const auto& [color, text] : cases) {
        mStore.RemoveAll();
        EXPECT_EQ(mStore.GetOrCreateColor("c", color), color);
        EXPECT_EQ(Text("c"), text);
        // The default differs from every colour in the table, so a match proves that the stored
        // text was read back.
        EXPECT_EQ(mStore.GetOrCreateColor("c", 1), color);
    }
}

TEST_F(Storage, ListenersHearEveryWriteAndTheValidatorsVerdict)
{
    struct : CUlStorageValidated::IValidator
    {
        bool Validate(const CUlString&, CUlStorage&, CUlValue* value, CUlString& message) override
        {
            message = "!";
            return value->GetInt() >= 0;
        }
    } validator;
    SListener listener;
    mStore.AddListener(&listener);

    mStore.SetInt("a", 1);
    mStore.SetValidator(&validator);
    // Writing the same value again is reported again. The only difference is the message of the
    // validator, which is now asked.
    mStore.SetInt("a", 1);
    // The listener hears the full path, not the one within the view. A refusal is only reported:
    // the value is stored all the same.
    CUlStorageSubLevel(mStore, "View").SetText("b", "-1");
    // Creating a value is reported without asking the validator, so -2 appears with neither a
    // refusal nor its message. The next call finds the value, writes nothing and is not heard.
    mStore.GetOrCreateInt("c", -2);
    mStore.GetOrCreateInt("c", -3);
    mStore.Save(false);
    mStore.Load();
    EXPECT_THAT(listener.heard, ElementsAre("a=1", "a=1!", "View.b=-1 refused!", "c=-2"));
    EXPECT_EQ(Text("View.b"), "-1");
}

TEST_F(Storage, AListenerMayRemoveListenersAndWrite)
{
    SListener first, second, third;
    // Removes itself and a listener that is still waiting for its turn, then writes. The second
    // must not be called any more, although it was registered when the notification began.
    first.then = [&] {
        mStore.RemoveListener(&first);
        mStore.RemoveListener(&second);
        mStore.SetInt("nested", 2);
    };
    for (SListener* listener : {&first, &second, &third})
        mStore.AddListener(listener);
    mStore.SetInt("a", 1);
    EXPECT_THAT(first.heard, ElementsAre("a=1"));
    EXPECT_THAT(second.heard, ElementsAre());
    // The nested write is reported to its end inside the first listener's call, so the third hears
    // it before the write that caused it.
    EXPECT_THAT(third.heard, ElementsAre("nested=2", "a=1"));
}

TEST_F(Storage, AViewReachesOnlyWhatLiesBelowItsName)
{
    CUlStorageSubLevel render(mStore, "Render");
    CUlStorageSubLevel(render, "Deep").SetInt("Quality", 3);
    mStore.SetInt("render.size", 4);
    // Begins with the same letters as the view's name but lies outside it, because a view ends at
    // the dot.
    mStore.SetInt("Renderer.Mode", 5);
    EXPECT_EQ(Text("Render.Deep.Quality"), "3");
    EXPECT_EQ(render.GetInt("Size", 0), 4);
    EXPECT_EQ(render.FindValue("Size"), mStore.FindValue("Render.Size"));

    EXPECT_EQ(render.LookupValue("SIZE"), mStore.LookupValue("Render.Size"));
    EXPECT_EQ(render.LookupValue("Mode"), nullptr);

    // Saving and loading are the whole store's.
    ASSERT_TRUE(render.Save(true));
    mStore.SetInt("Renderer.Mode", 6);
    ASSERT_TRUE(render.Load());
    EXPECT_EQ(Text("Renderer.Mode"), "5");

    render.RemoveAll();
    ASSERT_EQ(mStore.GetValueCount(), 1u);
    EXPECT_EQ(*mStore.GetValueNameAt(0), "Renderer.Mode");
    // One value is left, at index 0, so index 1 is past the end and gives nothing.
    EXPECT_FALSE(mStore.DetachValueAt(1));
}

TEST_F(Storage, GroupsAreCopiedBetweenStoresAndPropertyLists)
{
    mStore.SetDouble("A.x", 0.1234567);
    mStore.SetInt("a.y.z", 2);
    mStore.SetInt("AB.x", 3);
    EXPECT_FALSE(CUlStorage::CopyValues(mStore, mStore, "B", "C"));
    // The target lies within the source. Two values are copied once, making 3 + 2 = 5; copies that
    // were copied in turn would add more.
    EXPECT_TRUE(CUlStorage::CopyValues(mStore, mStore, "A", "A.Copy"));
    EXPECT_EQ(mStore.GetValueCount(), 5u);
    EXPECT_EQ(mStore.GetDouble("A.Copy.x", 0), 0.1234567);

    CUlPropertyList list;
    list.SetValue({"other", 9});
    EXPECT_TRUE(CUlStorage::CopyValuesToPropertyList(mStore, list, "A.Copy.", "p_"));
    EXPECT_EQ(list.GetInt("p_y.z"), 2);

    mStore.RemoveAll();
    // Only names with the prefix are taken, in either case, so "other" stays behind and two values
    // arrive.
    CUlStorage::SetValuesFromPropertyList(mStore, list, "B.", "P_");
    EXPECT_EQ(mStore.GetValueCount(), 2u);
    EXPECT_EQ(Text("B.y.z"), "2");
}

TEST_F(Storage, TakesTheNetworkAdapters)
{
    // The folder does not exist, so the machine's own adapters cannot get into the list and the
    // numbering starts with the first one added.
    CUlMacAddresses adapters("/no/such/folder");
    adapters.Add("02:00:00:00:00:01", "first");
    adapters.Add("02:00:00:00:00:02", "second");
    adapters.WriteToStorage(mStore);
    EXPECT_EQ(Text("NetAdapter0.MAC"), "02:00:00:00:00:01");
    EXPECT_EQ(Text("NetAdapter1.Description"), "second");
}

TEST(StorageThreads, ValuesAreWrittenWhileOthersReadAndSave)
{
    CUlString file;
    CUlStorageValidated store(&file, "values", true);
    const auto work = [&](const char* name) {
        CUlStorageSubLevel view(store, name);
        for (int32_t i = 0; i < 200; ++i) {
            view.SetInt("k" + CUlString::FromInt(i), i);
            store.SetDouble("Shared", i);
            EXPECT_NE(store.GetOrCreateString("Shared", ""), "");
            // Saves on every twentieth round, ten times per thread, while the other thread goes on
            // writing.
            EXPECT_TRUE(i % 20 != 0 || store.Save(true));
        }
    };
    std::thread other(work, "a");
    work("b");
    other.join();
    // Two hundred values for each thread and the one that they share. A lost or doubled entry
    // would change the sum.
    EXPECT_EQ(store.GetValueCount(), 401u);
}

} // namespace
