#include "engine/foundation/crypto/CUlGuid.h"

#include "engine/foundation/crypto/CUlRandomNumberGenerator.h"
#include "engine/foundation/system/CUlMacAddresses.h"
#include "engine/foundation/system/SettingsHooks.h"

#include <fmt/format.h>

#include <bit>
#include <charconv>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

struct SFields
{
    uint32_t timeLow;
    uint16_t timeMid;
    uint16_t timeHighAndVersion;
    uint8_t sequenceHighAndVariant;
    uint8_t sequenceLow;
    std::array<uint8_t, 6> node;
};

/// A little-endian number in the text.
struct STextField
{
    size_t bytes;
    bool followsDash;
};

constexpr std::array<STextField, 11> kTextFields = {
    {{4}, {2, true}, {2, true}, {1, true}, {1}, {1, true}, {1}, {1}, {1}, {1}, {1}}};

constexpr uint64_t kTicksFrom1582To1970 = 122'192'928'000'000'000;
constexpr uint16_t kVersion1 = 0x1000;
constexpr uint8_t kRfcVariant = 0x80;
constexpr uint32_t kSequenceCount = 1 << 14;
constexpr uint32_t kMaxPerTick = kSequenceCount - 2;
constexpr uint32_t kNodeBytes = 6;
constexpr uint64_t kNodeMask = (uint64_t{1} << 8 * kNodeBytes) - 1;

/// Steps of 100 ns since 1582-10-15.
uint64_t ReadClock()
{
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    const auto now = std::chrono::floor<Ticks>(std::chrono::system_clock::now().time_since_epoch());
    return static_cast<uint64_t>(now.count()) + kTicksFrom1582To1970;
}

uint64_t DrawRandom()
{
    std::array<uint8_t, sizeof(uint64_t)> bytes;
    return CUlDefaultRNG().Fill(bytes.data(), bytes.size()) ? std::bit_cast<uint64_t>(bytes)
                                                            : ReadClock();
}

/// The first byte of the node is the lowest of the result.
uint64_t ChooseNode()
{
    CUlString address = CUlMacAddresses().GetMacText(0);
    address.RemoveChars(":");
    uint64_t node = 0;
    address.DecodeBinaryText(&node, kNodeBytes);

    if (node == 0)
        node = LoadGuidNode() & kNodeMask;
    return node != 0 ? node : DrawRandom() & kNodeMask;
}

class Generator
{
public:
    SFields Next()
    {
        const uint64_t node = GetNode();
        const std::lock_guard lock(mMutex);
        Advance();

        SFields fields{.timeLow = uint32_t(mTime),
                       .timeMid = uint16_t(mTime >> 32),
                       .timeHighAndVersion = uint16_t((mTime >> 48 & 0x0FFF) | kVersion1),
                       .sequenceHighAndVariant = uint8_t(mSequence >> 8 | kRfcVariant),
                       .sequenceLow = uint8_t(mSequence)};
        std::memcpy(fields.node.data(), &node, kNodeBytes);
        return fields;
    }

private:
    /// Holds no lock: the hooks may wait for another thread that is building the settings and
    /// needs an identifier for that.
    uint64_t GetNode()
    {
        if (mNode == 0) {
            uint64_t none = 0;
            if (mNode.compare_exchange_strong(none, ChooseNode()))
                StoreGuidNode(mNode);
        }
        return mNode;
    }

    void Advance()
    {
        uint64_t now = ReadClock();
        for (; now == mTime && mCountInTick >= kMaxPerTick; now = ReadClock())
            std::this_thread::yield();

        // Also after the clock was set back: those times have been used.
        if (now <= mTime)
            mSequence = (mSequence + 1) % kSequenceCount;
        mCountInTick = now == mTime ? mCountInTick + 1 : 1;
        mTime = now;
    }

    std::atomic<uint64_t> mNode = 0;
    std::mutex mMutex;
    uint32_t mSequence = static_cast<uint32_t>(DrawRandom() % kSequenceCount);
    uint32_t mCountInTick = 0;
    uint64_t mTime = 0;
};

} // namespace

CUlGuid::CUlGuid(const Bytes& bytes) : mBytes(bytes)
{
    const uint8_t* source = mBytes.data();
    for (const STextField& field : kTextFields) {
        uint32_t value = 0;
        std::memcpy(&value, source, field.bytes);
        source += field.bytes;
        mText += fmt::format("{}{:0{}x}", field.followsDash ? "-" : "", value, 2 * field.bytes);
    }
}

void CUlGuid::GenerateGuid()
{
    static Generator generator;
    *this = CUlGuid(std::bit_cast<Bytes>(generator.Next()));
}

bool CUlGuid::ParseGuid(const CUlString& text)
{
    Bytes bytes;
    uint8_t* target = bytes.data();
    CUlString rest = text;
    for (const STextField& field : kTextFields) {
        if (field.followsDash && !rest.RemovePrefix("-", true))
            return false;
        rest.Trim();

        const std::string_view digits = rest.View().substr(0, 2 * field.bytes);
        uint32_t value = 0;
        const auto read = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        if (read.ec != std::errc())
            return false;
        rest.CutLeft(static_cast<uint32_t>(read.ptr - digits.data()));
        std::memcpy(target, &value, field.bytes);
        target += field.bytes;
    }
    mBytes = bytes;
    mText = text;
    return true;
}
