#include "engine/foundation/crypto/CUlRandomNumberGenerator.h"

#include <sys/random.h>

#include <cerrno>

uint8_t* CUlRandomNumberGenerator::GetBytes(uint32_t count)
{
    if (!mBuffer || mBufferSize < count) {
        mBuffer.reset(new (std::nothrow) uint8_t[count]);
        mBufferSize = count;
    }
    return mBuffer && Fill(mBuffer.get(), count) ? mBuffer.get() : nullptr;
}

bool CUlDefaultRNG::IsValid() const
{
    uint8_t unused;
    return getrandom(&unused, 0, 0) == 0;
}

bool CUlDefaultRNG::Fill(uint8_t* bytes, uint32_t count)
{
    for (size_t filled = 0; filled < count;) {
        const ssize_t got = getrandom(bytes + filled, count - filled, 0);
        if (got > 0)
            filled += static_cast<size_t>(got);
        else if (errno != EINTR)
            return false;
    }
    return true;
}
