// Enciphers test data with OpenSSL, under the engine's key.
#pragma once

#include "engine/settings/global/DataFileKey.h"

#include <openssl/evp.h>

#include <string>

/// Pads with NULs to whole blocks.
inline std::string Encipher(std::string text)
{
    text.resize((text.size() + 15) / 16 * 16);
    auto* bytes = reinterpret_cast<unsigned char*>(text.data());
    EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
    int written = 0;
    EVP_EncryptInit(context, EVP_aes_256_ecb(), GetDataFileKey().data(), nullptr);
    EVP_EncryptUpdate(context, bytes, &written, bytes, static_cast<int>(text.size()));
    EVP_CIPHER_CTX_free(context);
    return text;
}
