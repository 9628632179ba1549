/*
 * Checks how an error tree is turned into HTML and plain text. An error can own a nested one, and
 * the nested one affects the outer headline, the details key and the indentation. The expected
 * strings are complete, so a changed blank or line break fails the test.
 */
#include "engine/foundation/errors/CUlError.h"

#include <gtest/gtest.h>

namespace {

TEST(Error, HeadlineFollowsTheWorstSeverity)
{
    EXPECT_EQ(CUlError("").FormatHTML(), "<h4>Error was reported.</h4>");
    EXPECT_EQ(CUlError("", 7).FormatText(), "Internal Unexpected Error was reported.\n\n\n");
    // The outer error is mere information, but the nested warning is worse and decides the
    // headline.
    const CUlError outer(std::make_unique<CUlError>("a<b", CUlError::kWarning), "",
                         CUlError::kInformation);
    EXPECT_EQ(outer.FormatHTML(), "<h4>Warnings were reported.</h4><h4>See details below:</h4>"
                                  "<blockquote><h4>Warning a&lt;b</h4></blockquote>");
}

TEST(Error, HtmlEscapesTheMessageAndTheFileName)
{
    // The file name also stands inside an attribute, where a bare quote would end the value early.
    EXPECT_EQ(CUlError("a&\nb", "\"><x", 3, 4, CUlError::kError).FormatHTML(),
              "<h4>Error</h4><p>a&amp;</p><p>b</p>"
              "<p>File: <a href=\"&quot;&gt;&lt;x\">&quot;&gt;&lt;x</a>"
              "<br>Line: <b>3</b> Column: <b>4</b></p>");
}

TEST(Error, ACloneKeepsTheTreeAndIndentationAddsUp)
{
    auto inner = std::make_unique<CUlError>("c\n", "f", 0, 9, CUlError::kError, "z");
    auto middle = std::make_unique<CUlError>(std::move(inner), "b", CUlError::kWarning);
    // The source is a temporary that dies with this statement, so the clone must own copies of the
    // whole tree.
    const auto error = CUlError(std::move(middle), "a", "g", 3, 0, CUlError::kWarning, "x").Clone();

    EXPECT_EQ(error->GetDetailsKey(), "_x_z");
    EXPECT_EQ(error->GetNested(1), nullptr);
    // All three headlines say Error because the innermost is one. Its line is 0, so column 9 is
    // left out too.
    EXPECT_EQ(error->FormatText(), "Error\na\nFile: g\nLine: 3\nSee details below:\n"
                                   "  Error\n  b\n"
                                   "      Error\n      c\n      File: f\n      \n      \n      \n"
                                   "  \n  \n\n");
}

} // namespace
