// A shared, unchanging block of bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace vodurav::utility {
class RecycledMemory;
}

namespace TV {

class BinaryData
{
public:
    BinaryData() = default;
    /// Copies the bytes. Null data gives an empty block; other data must have a size.
    BinaryData(const void* data, size_t size);
    /// Copies the bytes, of which there may be none.
    explicit BinaryData(std::span<const uint8_t> bytes);

    const uint8_t* GetData() const;
    size_t GetSize() const;
    bool IsEmpty() const { return GetSize() == 0; }
    std::span<const uint8_t> GetBytes() const { return {GetData(), GetSize()}; }

private:
    std::shared_ptr<const vodurav::utility::RecycledMemory> mMemory;
};

} // namespace TV
