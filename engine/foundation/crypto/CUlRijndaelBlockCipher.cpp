#include "engine/foundation/crypto/CUlRijndaelBlockCipher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

namespace {

constexpr size_t kColumns = 4;

/// One word for each column, with row 0 in its top byte.
using State = std::array<uint32_t, kColumns>;
using SubstitutionBox = std::array<uint8_t, 256>;

/// The product in the cipher's field, GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr uint8_t FieldProduct(unsigned a, unsigned b)
{
    unsigned product = 0;
    for (; b != 0; b >>= 1, a = a << 1 ^ (a & 0x80 ? 0x11B : 0))
        product ^= b & 1 ? a : 0;
    return static_cast<uint8_t>(product);
}

constexpr SubstitutionBox MakeSubstitutionBox()
{
    constexpr uint8_t kAffineConstant = 0x63;
    constexpr uint8_t kGenerator = 0x03;
    constexpr uint8_t kGeneratorInverse = 0xF6;

    // The powers of the generator reach every element but 0, each beside its inverse.
    SubstitutionBox box{kAffineConstant};
    uint8_t value = 1, inverse = 1;
    do {
        box[value] = kAffineConstant;
        for (int turn = 0; turn <= 4; ++turn)
            box[value] ^= std::rotl(inverse, turn);
        value = FieldProduct(value, kGenerator);
        inverse = FieldProduct(inverse, kGeneratorInverse);
    } while (value != 1);
    return box;
}

constexpr SubstitutionBox Inverted(const SubstitutionBox& box)
{
    SubstitutionBox inverse{};
    for (size_t i = 0; i < box.size(); ++i)
        inverse[box[i]] = static_cast<uint8_t>(i);
    return inverse;
}

constexpr uint8_t Row(uint32_t column, size_t row)
{
    return static_cast<uint8_t>(column >> (24 - 8 * row));
}

/// The tables of one direction.
struct SRoundTables
{
    /// `mix` is the first column of the mixing matrix.
    constexpr SRoundTables(const SubstitutionBox& substitution, uint32_t mix, size_t shift)
        : box(substitution), columnsPerRow(shift)
    {
        for (size_t i = 0; i < box.size(); ++i) {
            for (size_t row = 0; row < 4; ++row)
                mixed[i] = mixed[i] << 8 | FieldProduct(box[i], Row(mix, row));
        }
    }

    SubstitutionBox box;
    /// What a byte of row 0 adds to its column, substituted and mixed; other rows are rotations.
    std::array<uint32_t, 256> mixed{};
    /// Row r takes its byte from the column r times this much further right.
    size_t columnsPerRow;
};

constexpr SRoundTables kForward(MakeSubstitutionBox(), 0x02010103, 1);
constexpr SRoundTables kInverse(Inverted(kForward.box), 0x0E090D0B, 3);

template <bool kMixColumns>
State Round(const SRoundTables& tables, const State& state, const uint32_t* roundKey)
{
    State next;
    for (size_t column = 0; column < kColumns; ++column) {
        next[column] = roundKey[column];
        for (size_t row = 0; row < 4; ++row) {
            const uint8_t byte = Row(state[(column + row * tables.columnsPerRow) % kColumns], row);
            const uint32_t share =
                kMixColumns ? tables.mixed[byte] : uint32_t{tables.box[byte]} << 24;
            next[column] ^= std::rotr(share, static_cast<int>(8 * row));
        }
    }
    return next;
}

State Xor(State state, const uint32_t* words)
{
    for (size_t column = 0; column < kColumns; ++column)
        state[column] ^= words[column];
    return state;
}

State TransformBlock(const SRoundTables& tables, std::span<const uint32_t> keys, State state)
{
    const size_t lastKey = keys.size() - kColumns;
    state = Xor(state, keys.data());
    for (size_t key = kColumns; key < lastKey; key += kColumns)
        state = Round<true>(tables, state, &keys[key]);
    return Round<false>(tables, state, &keys[lastKey]);
}

uint32_t LoadWord(const uint8_t* bytes)
{
    uint32_t word;
    std::memcpy(&word, bytes, sizeof word);
    return __builtin_bswap32(word);
}

State LoadBlock(const uint8_t* bytes)
{
    return {LoadWord(bytes), LoadWord(bytes + 4), LoadWord(bytes + 8), LoadWord(bytes + 12)};
}

void StoreBlock(const State& state, uint8_t* bytes)
{
    for (size_t i = 0; i < sizeof state; ++i)
        bytes[i] = Row(state[i / 4], i % 4);
}

uint32_t SubstituteWord(uint32_t word)
{
    uint32_t result = 0;
    for (size_t row = 0; row < 4; ++row)
        result = result << 8 | kForward.box[Row(word, row)];
    return result;
}

std::vector<uint32_t> ExpandKey(const uint8_t* key, size_t keyWords)
{
    const size_t rounds = keyWords + 6;
    std::vector<uint32_t> words(kColumns * (rounds + 1));
    for (size_t i = 0; i < keyWords; ++i)
        words[i] = LoadWord(key + 4 * i);

    uint32_t roundConstant = 1;
    for (size_t i = keyWords; i < words.size(); ++i) {
        uint32_t word = words[i - 1];
        if (i % keyWords == 0) {
            word = SubstituteWord(std::rotl(word, 8)) ^ roundConstant << 24;
            roundConstant = FieldProduct(roundConstant, 2);
        } else if (keyWords > 6 && i % keyWords == 4)
            word = SubstituteWord(word);
        words[i] = words[i - keyWords] ^ word;
    }
    return words;
}

uint32_t InverseMixColumn(uint32_t column)
{
    // The table substitutes before it mixes; the forward box cancels that.
    uint32_t result = 0;
    for (size_t row = 0; row < 4; ++row)
        result ^=
            std::rotr(kInverse.mixed[kForward.box[Row(column, row)]], static_cast<int>(8 * row));
    return result;
}

/// The schedule of the standard's "equivalent inverse cipher".
std::vector<uint32_t> InvertSchedule(const std::vector<uint32_t>& forward)
{
    std::vector<uint32_t> inverse;
    for (auto end = forward.end(); end != forward.begin(); end -= kColumns)
        inverse.insert(inverse.end(), end - kColumns, end);
    const auto inner = inverse.begin() + kColumns;
    std::transform(inner, inverse.end() - kColumns, inner, InverseMixColumn);
    return inverse;
}

} // namespace

bool CUlRijndaelBlockCipher::SetKey(Direction direction, const uint8_t* key, uint32_t keyLength)
{
    if (keyLength < GetMinKeySize() || keyLength > GetMaxKeySize() ||
        keyLength % GetKeySizeStep() != 0)
        return false;

    mDirection = direction;
    mRoundKeys = ExpandKey(key, keyLength / 4);
    if (direction == Direction::Decrypt)
        mRoundKeys = InvertSchedule(mRoundKeys);
    return true;
}

bool CUlRijndaelBlockCipher::Process(uint8_t* output, const uint8_t* iv, const uint8_t* input,
                                     uint32_t length)
{
    if (mRoundKeys.empty() || length % kBlockSize != 0)
        return false;

    const bool encrypt = mDirection == Direction::Encrypt;
    State chain = iv ? LoadBlock(iv) : State{};
    for (size_t offset = 0; offset < length; offset += kBlockSize) {
        const State in = LoadBlock(input + offset);
        const State out = encrypt ? TransformBlock(kForward, mRoundKeys, Xor(in, chain.data()))
                                  : Xor(TransformBlock(kInverse, mRoundKeys, in), chain.data());
        StoreBlock(out, output + offset);
        if (iv)
            chain = encrypt ? out : in;
    }
    return true;
}
