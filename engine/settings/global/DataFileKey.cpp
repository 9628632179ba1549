#include "engine/settings/global/DataFileKey.h"

#include "engine/foundation/crypto/CUlMersenneTwister.h"
#include "engine/foundation/crypto/CUlRijndaelBlockCipher.h"
#include "engine/settings/global/CUlGlobalSettings.h"

std::array<uint8_t, 32> GetDataFileKey()
{
    const CUlStorage& settings = Kestrine::CUlGlobalSettings::Instance().GetUserSettings();
    std::array<uint8_t, 32> key{};
    CUlMersenneTwister(settings.GetUInt("System.Cipher.KeySeed", 0)).Fill(key.data(), key.size());
    return key;
}

bool DecipherData(std::span<uint8_t> bytes)
{
    const auto key = GetDataFileKey();
    CUlRijndaelBlockCipher cipher;
    return bytes.size() <= UINT32_MAX &&
           cipher.SetKey(CUlBlockCipher::Direction::Decrypt, key.data(), key.size()) &&
           cipher.Process(bytes.data(), nullptr, bytes.data(), bytes.size());
}
