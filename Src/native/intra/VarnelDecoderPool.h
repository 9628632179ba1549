// The idle decompressors of one decoder state. Any thread may use it, and none ever waits for one.
#pragma once

#include "platform/codec/Decompressor.h"

#include <mutex>

class VarnelDecoderPool
{
public:
    ~VarnelDecoderPool()
    {
        for (const Varnel::DecompressorPtr& decompressor : mIdle) {
            decompressor->Shutdown();
        }
    }

    /// The one that was used last, whose memory is still warm; empty when all are busy.
    Varnel::DecompressorPtr TakeIdle()
    {
        const std::lock_guard lock(mMutex);
        if (mIdle.empty()) {
            return {};
        }
        Varnel::DecompressorPtr decompressor = std::move(mIdle.back());
        mIdle.pop_back();
        return decompressor;
    }

    void ReturnDecompressor(Varnel::DecompressorPtr decompressor)
    {
        const std::lock_guard lock(mMutex);
        mIdle.push_back(std::move(decompressor));
    }

private:
    std::mutex mMutex;
    std::vector<Varnel::DecompressorPtr> mIdle;
};
