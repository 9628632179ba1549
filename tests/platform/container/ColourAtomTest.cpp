// The matrix that a description's 'colr' atoms name. The atom's body is laid out as the file
// format publishes it: the kind ('nclc', or 'nclx' with a range byte after), then the primaries,
// the transfer function and the matrix, 16 bits each; an ICC profile's kinds ('prof', 'rICC')
// carry the profile instead.
#include "platform/container/atoms/ColourAtom.h"
#include "tests/support_movies/Atoms.h"

#include <gtest/gtest.h>

namespace Testing {
namespace {

std::string Colour(std::string_view kind, int matrix)
{
    return Atom("colr", std::string(kind) + U16(1) + U16(1) + U16(uint64_t(matrix)));
}

struct Described
{
    const char* name;
    std::string extensions;
    int32_t matrix;
};

TEST(ColourAtom, NamesTheMatrixOfTheAtomsThatNameOne)
{
    const std::string profile = Atom("colr", "prof" + std::string(40, '\x11'));
    const std::string field = Atom("fiel", U8(2) + U8(9));
    const Described cases[] = {
        {"None", field, QT::kUnnamedMatrix},
        {"Nclc", Colour("nclc", 6), 6},
        {"NclxWithItsRange", Colour("nclx", 1) + U8(0x80), 1},
        {"AmongOthers", field + Colour("nclc", 9) + field, 9},
        // An ICC profile beside the atom that names the matrix, before it or after.
        {"ProfileFirst", profile + Colour("nclx", 5) + U8(0), 5},
        {"ProfileAfter", Colour("nclc", 7) + profile, 7},
        {"ProfileAlone", profile, QT::kUnnamedMatrix},
        {"RestrictedProfile", Atom("colr", "rICC" + std::string(20, '\x01')), QT::kUnnamedMatrix},
        {"UnknownKind", Atom("colr", "abcd" + U16(1) + U16(1) + U16(1)), QT::kUnnamedMatrix},
        // Cut short: the matrix is missing, or half of it.
        {"CutShort", Atom("colr", "nclc" + U16(1) + U16(1)), QT::kUnnamedMatrix},
        {"CutInsideTheMatrix", Atom("colr", "nclc" + U16(1) + U16(1) + U8(0)), QT::kUnnamedMatrix},
        {"CutShortAfterAGoodOne", Colour("nclc", 1) + Atom("colr", "nclc" + U16(6)), 1},
        {"Empty", Atom("colr", ""), QT::kUnnamedMatrix},
        // Of two that name a matrix, the later counts.
        {"Two", Colour("nclc", 1) + Colour("nclc", 6), 6},
        // An atom whose size reaches past the description is clipped to it.
        {"SizePastTheEnd", U32(400) + "colr" + "nclc" + U16(1) + U16(1) + U16(6), 6},
        {"SizeTooSmall", U32(12) + "colr" + "nclc" + U16(1) + U16(1) + U16(6), QT::kUnnamedMatrix},
    };
    for (const Described& described : cases) {
        const std::string& bytes = described.extensions;
        EXPECT_EQ(
            QT::ReadColourMatrix({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}),
            described.matrix)
            << described.name;
    }
}

} // namespace
} // namespace Testing
