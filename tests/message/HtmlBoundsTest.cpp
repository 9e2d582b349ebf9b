/*
 * Runs HtmlBounds::apply on small pieces of HTML under tight bounds, then on one huge page under
 * the default ones. Pictures with too many distinct sources give way to their alt text, and what
 * is still too long is cut at a place that leaves tags, references and characters whole. The two
 * effects are reported by separate flags.
 */
#include "message/HtmlBounds.h"

#include <gtest/gtest.h>
#include <ostream>

// Lets googletest show a QString as text when a check fails. It stays outside the unnamed
// namespace because it is looked up in the namespace of QString.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

struct BoundsCase {
    const char* name;
    QString html;
    QString bounded;
    bool cut;
    bool picturesLeftOut;
};

class HtmlBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

// Two distinct sources and 48 characters at most.
TEST_P(HtmlBoundsTest, KeepsTheFirstSourcesAndCutsAtATag) {
    const HtmlBounds::Result result = HtmlBounds::apply(GetParam().html, {48, 2});
    EXPECT_EQ(result.html, GetParam().bounded);
    EXPECT_EQ(result.cut, GetParam().cut);
    EXPECT_EQ(result.picturesLeftOut, GetParam().picturesLeftOut);
}

// The size bound applies to the output: newSourcesBecomeTheirAltText is 56 characters long on
// input, but 34 once its pictures are replaced, so nothing is cut. In noCutInsideAReference, 43
// characters are kept because the 8 of "&eacute;" would make 51. The surrogate pair would fill
// places 48 and 49, so the text stops at 47.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlBoundsTest,
    ::testing::Values(
        BoundsCase{"withinTheBounds", "<p>a<img src=x>b<img src=y></p>",
                   "<p>a<img src=x>b<img src=y></p>", false, false},
        BoundsCase{"repeatedSourcesStay", "<img src=a><img src=b><img src=a><IMG SRC='b'>",
                   "<img src=a><img src=b><img src=a><IMG SRC='b'>", false, false},
        BoundsCase{"newSourcesBecomeTheirAltText",
                   "<img src=a><img src=b><img alt=\"c<1>\" src=c>|<img src=d>",
                   "<img src=a><img src=b>c&lt;1&gt; |", false, true},
        BoundsCase{"aSecondSrcIsPartOfTheSource", "<img src=a><img src=b><img src=a src=c>",
                   "<img src=a><img src=b>", false, true},
        BoundsCase{"spacedAndSlashedTags", "< img src=a><img/src=b><img\nsrc=c alt=z />",
                   "< img src=a><img/src=b>z ", false, true},
        BoundsCase{"otherTagsAndCommentsAreNoPictures",
                   "<imgx src=b><!-- <img src=c> --><img src=d>",
                   "<imgx src=b><!-- <img src=c> --><img src=d>", false, false},
        BoundsCase{"aQuotedGreaterThanIsInsideTheTag",
                   "<img src=a><img src=b><img alt='x>y' src=c>", "<img src=a><img src=b>x&gt;y ",
                   false, true},
        BoundsCase{"cutBeforeTheTagThatDoesNotFit",
                   "<p>un deux</p><p title=\"trois quatre cinq six sept\">huit</p>",
                   "<p>un deux</p>", true, false},
        BoundsCase{"longTextKeepsWhatFits",
                   "<p>aaaaaaaaaabbbbbbbbbbccccccccccddddddddddeeeeeeeeee</p>",
                   "<p>aaaaaaaaaabbbbbbbbbbccccccccccddddddddddeeeee", true, false},
        BoundsCase{"noCutInsideAReference",
                   "<p>aaaaaaaaaabbbbbbbbbbccccccccccdddddddddd&eacute;</p>",
                   "<p>aaaaaaaaaabbbbbbbbbbccccccccccdddddddddd", true, false},
        BoundsCase{"noCutInsideASurrogatePair",
                   QString("<p>aaaaaaaaaabbbbbbbbbbccccccccccdddddddddd1234") + QChar(0xd83d) +
                       QChar(0xde00) + "</p>",
                   "<p>aaaaaaaaaabbbbbbbbbbccccccccccdddddddddd1234", true, false},
        BoundsCase{"anUnclosedTagIsOneTag", "<p>a</p><img src=\"x>y", "<p>a</p><img src=\"x>y",
                   false, false}),
    [](const auto& row) { return std::string(row.param.name); });

// 32,000 distinct sources, the load that froze the window: what is handed
// on holds the bound's number of them and fits the size bound.
TEST(HtmlBoundsFlood, HandsOnAtMostTheBounds) {
    QString html = "<html><body>";
    for (int i = 0; i < 32000; ++i) {
        html += QString("<img src=\"https://images.exemple.fr/%1.png\" alt=\"%1\">").arg(i);
    }
    html += "</body></html>";
    const HtmlBounds::Result result = HtmlBounds::apply(html);
    // Sources 0 to 499 stay. The other 31,500 shrink to a number and a space each, about 179,000
    // characters in all, which is why the size bound is not reached and cut stays false.
    EXPECT_EQ(result.html.count("<img"), HtmlBounds::DefaultMaxPictureSources);
    EXPECT_TRUE(result.picturesLeftOut);
    EXPECT_LE(result.html.size(), HtmlBounds::DefaultMaxChars);
    EXPECT_FALSE(result.cut);
    // The pictures left out are their alt texts.
    EXPECT_TRUE(result.html.contains(".png\" alt=\"499\">500 501 502"));
}

} // namespace
