/*
 * Drives the selector dispatcher with real and substituted table rows and checks what it answers,
 * where it finds the instance, and when it keeps or destroys one. Send goes through the lookup by
 * selector number, while SendRow runs a row built by the test, whose handler can count calls, fail
 * or throw. The sweeps over selector numbers pin the answers for missing instances, host
 * parameters and records. The exception test runs in a child process, because the alerts it counts
 * are raised once in a process.
 */
#include "Src/frontend/Dispatcher.h"
#include "Src/frontend/Tovaline.h"
#include "host/suites/HostServices.h"
#include "platform/abi/FileRecords.h"
#include "platform/foundation/Alert.h"

#include <gmock/gmock.h>
#include <map>
#include <set>
#include <vector>

namespace {

using Carrier = InstanceLocation::Carrier;

constexpr InstanceLocation kInOpenRecord{Carrier::SecondRecord, offsetof(OpenRecord, privateData)};

ImportResult Send(int32_t selector, void* param1, void* param2)
{
    return DispatchSelector(nullptr, Selector{selector}, Solvane::GetHostParams(), param1, param2);
}

// Skips the table lookup, so a test can pair a real rule with its own handler and location. The
// first parameter is null, so the instance has to come through the second.
ImportResult SendRow(const SelectorRow& row, void* param2)
{
    return DispatchRow(row, {nullptr, row.selector, Solvane::GetHostParams(), nullptr, param2});
}

// Leaves its mark in the instance's decoderPoolId, so the count goes on from call to call only if
// the same instance is reused. The host parameters must already be stored in the instance when the
// handler runs.
template <ImportResult kResult>
ImportResult CountCall(const SelectorCall& call)
{
    EXPECT_EQ(call.instance->hostParams, call.hostParams);
    ++call.instance->decoderPoolId;
    return kResult;
}

} // namespace

TEST(Dispatcher, AnswersEverySelectorThatComesWithoutAnInstance)
{
    const std::set<int32_t> needNoFile{0, 1, 14, 37, 39, 44, 54, 57};
    const std::set<int32_t> needInstance{8,  12, 13, 23, 25, 27, 29, 30, 40, 43, 45, 46,
                                         47, 52, 55, 56, 58, 59, 60, 61, 62, 63, 64};
    for (int32_t selector = -1; selector <= 70; ++selector) {
        if (needNoFile.contains(selector)) {
            continue;
        }
        std::array<char, 1024> first{};
        std::array<char, 1024> second{};
        // For these selectors the second parameter is the instance itself, so a zeroed buffer
        // there would be taken for a live object; null stands for no instance.
        const bool param2IsInstance = selector == 8 || selector == 9 || selector == 55;
        // Selector 9 is not in needInstance: without an instance it answers 3, unlike 8 and 55,
        // which answer 5.
        const int32_t expected = selector == 28                    ? 100
                                 : selector == 36                  ? 101
                                 : needInstance.contains(selector) ? 5
                                                                   : 3;
        EXPECT_EQ(int32_t(Send(selector, &first, param2IsInstance ? nullptr : &second)), expected)
            << selector;
        EXPECT_EQ(int32_t(Send(selector, nullptr, nullptr)), expected) << selector;
    }
}

/// What each selector answers when the host sends null: no parameter record, no records, or both.
/// None of them may bring the module down.
TEST(Dispatcher, AnswersEverySelectorThatComesWithNullRecords)
{
    const std::set<int32_t> needInstance{8,  12, 13, 23, 25, 27, 29, 30, 40, 43, 45, 46,
                                         47, 52, 55, 56, 58, 59, 60, 61, 62, 63, 64};
    // The answer with records but without HostParams, where the selector needs one or the other.
    const std::map<int32_t, int32_t> withoutHostParams{
        {0, 39},  // nothing to start the suites with
        {37, 39}, // an instance made without it could reach no suite
        {39, 39},
        {54, 39}, // the names are allocated with the host's memory functions
    };
    const std::map<int32_t, int32_t> withoutRecords{
        {0, 5},             // no importer-info record to fill
        {1, 0},             // nothing to read
        {14, 5},            // no file-format record
        {37, 99},           // no slot to keep an instance in
        {39, 99},  {44, 5}, // no file or trim record
        {54, 5},            // no codec list record
        {57, 3},            // no path: no state to hash
        {28, 100}, {36, 101},
    };
    for (int32_t selector = -2; selector <= 70; ++selector) {
        SCOPED_TRACE(selector);
        const int32_t expected = withoutRecords.contains(selector) ? withoutRecords.at(selector)
                                 : needInstance.contains(selector) ? 5
                                                                   : 3;
        const auto answer = [&](HostParams* hostParams, void* param1, void* param2) {
            return int32_t(
                DispatchSelector(nullptr, Selector{selector}, hostParams, param1, param2));
        };
        EXPECT_EQ(answer(Solvane::GetHostParams(), nullptr, nullptr), expected);
        // With both missing, selectors 0 and 54 answer 39 for the host parameters, though with
        // those present and no records they answer 5. For 37 and 39 the missing record decides,
        // and the answer stays 99.
        const int32_t withNothing =
            withoutHostParams.contains(selector) && selector != 37 && selector != 39
                ? withoutHostParams.at(selector)
                : expected;
        EXPECT_EQ(answer(nullptr, nullptr, nullptr), withNothing);
        if (withoutHostParams.contains(selector)) {
            // Zeroed buffers in place of null let 37 and 39 get as far as the missing host
            // parameters, which the missing record hid above.
            std::vector<char> first(8192), second(8192);
            EXPECT_EQ(answer(nullptr, first.data(), second.data()), withoutHostParams.at(selector));
        }
    }
}

// An offset counts bytes from the start of the record that carries the instance, so a changed
// record layout or table row would make the dispatcher read another field as the pointer.
TEST(Dispatcher, LooksForTheInstanceWhereTheHostPutsIt)
{
    const std::pair<InstanceLocation, std::vector<int32_t>> places[] = {
        {{Carrier::SecondRecord, 0}, {12, 13, 23, 27, 44, 47, 52, 58, 61, 62, 63, 64}},
        {{Carrier::FirstRecord, 0}, {40, 43, 45, 46, 56, 59, 60}},
        {{Carrier::SecondRecord, 20}, {25, 29, 30}},
        {{Carrier::SecondRecord, 36}, {39}},
        {{Carrier::SecondRecord, 198}, {37}},
        {{Carrier::SecondParameter, 0}, {8, 9, 55}},
    };
    for (const auto& [place, selectors] : places) {
        for (const int32_t selector : selectors) {
            const InstanceLocation found = FindSelectorRow(Selector{selector})->location;
            EXPECT_TRUE(found.carrier == place.carrier && found.offset == place.offset) << selector;
        }
    }
}

TEST(Dispatcher, KeepsANewInstanceAfterAFailedDescriptionButNotAfterAFailedOpen)
{
    // The rules come from the real table; only the handlers and the location are the test's own.
    const InstanceRule open = FindSelectorRow(Selector::OpenFile)->rule;
    const InstanceRule describe = FindSelectorRow(Selector::GetInfo)->rule;

    OpenRecord record{};
    EXPECT_EQ(SendRow({Selector::OpenFile, kInOpenRecord, open, CountCall<ImportResult::BadFile>},
                      &record),
              ImportResult::BadFile);
    EXPECT_FALSE(record.privateData);

    // This call fails too, but its new instance stays in the record with a count of 1. The open
    // that follows reuses it, raises the count to 2 and, though it fails as well, does not discard
    // an instance that was there before it.
    SendRow({Selector::GetInfo, kInOpenRecord, describe, CountCall<ImportResult::BadFile>},
            &record);
    SendRow({Selector::OpenFile, kInOpenRecord, open, CountCall<ImportResult::BadFile>}, &record);
    auto* instance = static_cast<Tovaline*>(record.privateData);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->decoderPoolId, 2u);
    EXPECT_EQ(Send(8, nullptr, instance), ImportResult::Ok);
    EXPECT_EQ(Send(9, nullptr, instance), ImportResult::Ok);
}

TEST(Dispatcher, ClosingDestroysTheInstanceWhateverTheHandlerAnswers)
{
    // Holds a second reference to the token while it lives: the count is 2 until Watched's own
    // destructor has run, then 1 again.
    struct Watched : Tovaline
    {
        std::shared_ptr<int> token;
    };
    const auto token = std::make_shared<int>();
    auto instance = std::make_unique<Watched>();
    instance->token = token;

    SelectorRow row = *FindSelectorRow(Selector::CloseFile);
    row.handler = [](const SelectorCall&) { return ImportResult::Failed; };
    // The release gives up ownership, because the dispatcher destroys the instance. The cast to
    // Tovaline* has to come before the conversion to void*, which keeps no type.
    EXPECT_EQ(SendRow(row, static_cast<Tovaline*>(instance.release())), ImportResult::Failed);
    EXPECT_EQ(token.use_count(), 1);
}

namespace {

/// Ends the process with 0 when each kind of exception raised exactly one alert.
[[noreturn]] void ThrowEachKindTwice()
{
    std::vector<std::string> alerts;
    KVL::SetUnhandledExceptionAlertHandler([&](std::string_view text) {
        alerts.emplace_back(text);
        // The return value asks for the rethrow. It is false for the first alert, so the
        // runtime_error ends as Unsupported, and true for the second, so the int leaves the
        // dispatcher once. The next int raises no alert and is answered with Unsupported.
        return alerts.size() == 2;
    });
    const SelectorRow standard{
        Selector::ImportAudio,
        {Carrier::SecondParameter},
        InstanceRule::Required,
        [](const SelectorCall&) -> ImportResult { throw std::runtime_error("boom"); }};
    SelectorRow other = standard;
    other.handler = [](const SelectorCall&) -> ImportResult { throw 7; };
    // An arbitrary address that the handlers never touch. The alert prints it without its high
    // part: 0x7F0000AB12D0 becomes 0xab12d0.
    void* instance = reinterpret_cast<void*>(0x7F00'00AB'12D0);

    EXPECT_EQ(SendRow(standard, instance), ImportResult::Unsupported);
    EXPECT_EQ(SendRow(standard, instance), ImportResult::Unsupported);
    EXPECT_THROW(SendRow(other, instance), int);
    EXPECT_EQ(SendRow(other, instance), ImportResult::Unsupported);
    EXPECT_THAT(alerts,
                testing::ElementsAre("plugin.SvImportModule  importmod:0xab12d0 Threw an EXCEPTION "
                                     "during  selector:25. what() returned boom\n",
                                     "plugin.SvImportModule  importmod:0xab12d0 Threw an unknown "
                                     "EXCEPTION during  selector:25\n"));
    // Failed expectations in the child process reach the parent only through this exit code.
    std::exit(testing::Test::HasFailure() ? 1 : 0);
}

} // namespace

TEST(Dispatcher, AlertsOnceForEachKindOfExceptionAndRethrowsOnlyWhenAsked)
{
    // "Once" means once in a process, so this needs a fresh one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ThrowEachKindTwice(), testing::ExitedWithCode(0), "");
}
