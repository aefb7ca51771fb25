#include "Command1Click.h"
#include "MemoryForm.h"
#include "MergeError.h"
#include "ReferenceMerge.h"
#include "TabStrip.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <random>
#include <string>

using ruvodavedor::Command1_Click;
using ruvodavedor::MergeError;
using ruvodavedor::test::MemoryForm;
using ruvodavedor::test::referenceMerge;

namespace {

struct MergeCase {
    const char* name;
    std::u16string text1;
    std::u16string text2Before;
    std::u16string text2After;
};

void PrintTo(const MergeCase& mergeCase, std::ostream* out) {
    *out << mergeCase.name;
}

class MergeCases : public testing::TestWithParam<MergeCase> {};

TEST_P(MergeCases, AppendsSourceWithoutTabs) {
    const MergeCase& mergeCase = GetParam();
    MemoryForm form(mergeCase.text1, mergeCase.text2Before);

    Command1_Click(form);

    EXPECT_EQ(form.box2.peek(), mergeCase.text2After);
    EXPECT_EQ(form.box1.peek(), mergeCase.text1);
    EXPECT_EQ(form.box1.writes(), 0);
}

// Every unit below 0x20 except the tab, then DEL and the C1 controls.
std::u16string controlsButTab() {
    std::u16string units;
    for (char16_t unit = 0; unit < 0xA0; ++unit) {
        if ((unit < 0x20 && unit != u'\t') || unit >= 0x7F) {
            units += unit;
        }
    }
    return units;
}

const std::u16string kControls = controlsButTab();

INSTANTIATE_TEST_SUITE_P(
    Merge, MergeCases,
    testing::Values(MergeCase{"two_rows_crlf", u"a\tb\tc\r\nd\te", u"", u"abc\r\nde"},
                    MergeCase{"appends_without_separator", u"x\ty", u"earlier", u"earlierxy"},
                    MergeCase{"digits_are_text_not_numbers", u"3\t4", u"12", u"1234"},
                    MergeCase{"only_tabs", u"\t\t\t", u"kept", u"kept"},
                    MergeCase{"empty_cells_and_edge_tabs", u"\ta\t\tb\t\n\t\tc\t", u"", u"ab\nc"},
                    MergeCase{"trailing_line_break_kept", u"a\tb\n", u"", u"ab\n"},
                    MergeCase{"lone_cr_and_lf_kept", u"a\rb\nc\r", u"", u"a\rb\nc\r"},
                    MergeCase{"spaces_kept", u" a \t b ", u"", u" a  b "},
                    MergeCase{"controls_kept", u"\t" + kControls + u"\t", u"", kControls},
                    MergeCase{"unicode_separators_and_specials_kept",
                              u"\u00A0\t\u2028\t\u2029\uFEFF\uFFFC\uFFFD\uFDD0\uFDD1\uFFFF", u"",
                              u"\u00A0\u2028\u2029\uFEFF\uFFFC\uFFFD\uFDD0\uFDD1\uFFFF"},
                    MergeCase{"surrogate_pairs_kept", u"\U0001F600\t\U00010000\t\U0010FFFF", u"",
                              u"\U0001F600\U00010000\U0010FFFF"},
                    MergeCase{"lone_surrogates_kept",
                              std::u16string{0xD800, u'\t', 0xDC00, 0xDFFF, u'\t', 0xDBFF}, u"",
                              std::u16string{0xD800, 0xDC00, 0xDFFF, 0xDBFF}},
                    MergeCase{"embedded_nul_kept", std::u16string{u'a', 0, u'\t', 0}, u"",
                              std::u16string{u'a', 0, 0}},
                    // Long enough to cross the vectorised blocks with tabs at every offset.
                    MergeCase{"tabs_at_every_block_offset",
                              u"0\t12\t345\t6789\tabcde\tfghijk\tlmnopqr\tstuvwxyz\t.", u"",
                              u"0123456789abcdefghijklmnopqrstuvwxyz."}),
    [](const testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

// How often a click touches each box: an empty source leaves Text2 alone,
// any other reads each box once and writes Text2 once; Text1 is never written.
TEST(Merge, TouchesEachBoxAsLittleAsItCan) {
    const struct {
        std::u16string source;
        std::u16string expected;
        int text2Reads;
        int text2Writes;
    } cases[] = {
        {u"", u"earlier", 0, 0},
        {u"a\tb\nc\td\n", u"earlierab\ncd\n", 1, 1},
        {u"\t\t", u"earlier", 1, 1},
    };
    for (const auto& click : cases) {
        MemoryForm form(click.source, u"earlier");

        Command1_Click(form);

        EXPECT_EQ(form.box2.peek(), click.expected);
        EXPECT_EQ(form.box1.reads(), 1);
        EXPECT_EQ(form.box1.writes(), 0);
        EXPECT_EQ(form.box2.reads(), click.text2Reads);
        EXPECT_EQ(form.box2.writes(), click.text2Writes);
    }
}

TEST(Merge, ClicksAccumulateAndHandEditsSurvive) {
    MemoryForm form(u"a\tb\n", u"");

    Command1_Click(form);
    Command1_Click(form);
    EXPECT_EQ(form.box2.peek(), u"ab\nab\n");

    form.box2.setText(u"edited\n");
    form.box1.setText(u"c\td");
    Command1_Click(form);
    Command1_Click(form);
    EXPECT_EQ(form.box2.peek(), u"edited\ncdcd");
}

// Draws text from the units most likely to trip a merge up: tabs and line
// breaks, other controls, surrogates paired and alone, and long runs.
class TextGenerator {
public:
    explicit TextGenerator(unsigned seed)
        : m_random(seed) {}

    std::u16string text(std::size_t maxLength) {
        std::u16string result;
        const std::size_t length = pick(maxLength + 1);
        while (result.size() < length) {
            appendPiece(result);
        }
        return result;
    }

    std::size_t pick(std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_random);
    }

private:
    void appendPiece(std::u16string& out) {
        static constexpr std::array<char16_t, 16> kSpecial = {
            u'\t', u'\t', u'\t', u'\r', u'\n',  u'\v',  u'\f',  0,
            0x1F,  0x7F,  0x85,  0xA0,  0x2028, 0x2029, 0xFEFF, 0xFFFF};
        switch (pick(8)) {
        case 0:
        case 1:
            out += kSpecial[pick(kSpecial.size())];
            break;
        case 2:
            out += u"\U0001F4A9";
            break;
        case 3:
            out += static_cast<char16_t>(0xD800 + pick(0x800)); // a lone surrogate
            break;
        case 4:
            out.append(1 + pick(40), pick(2) == 0 ? u'\t' : u'x');
            break;
        default:
            out += static_cast<char16_t>(u'a' + pick(26));
            break;
        }
    }

    std::mt19937 m_random;
};

TEST(Merge, AgreesWithStepByStepModel) {
    for (unsigned seed = 0; seed < 300; ++seed) {
        TextGenerator generator(seed);
        const std::u16string source = generator.text(seed % 10 == 0 ? 3000 : 200);
        const std::u16string startingOutput = generator.pick(2) == 0 ? u"" : generator.text(50);
        const std::size_t clicks = 1 + generator.pick(3);

        MemoryForm model(source, startingOutput);
        MemoryForm real(source, startingOutput);
        for (std::size_t click = 0; click < clicks; ++click) {
            referenceMerge(model);
            Command1_Click(real);
        }

        ASSERT_EQ(real.box2.peek(), model.box2.peek()) << "seed " << seed;
        ASSERT_EQ(real.box1.peek(), source) << "seed " << seed;
    }
}

TEST(Merge, PortableStripAgreesWithTheOneInUse) {
    for (unsigned seed = 0; seed < 200; ++seed) {
        TextGenerator generator(seed);
        const std::u16string source = generator.text(500);
        const auto portable = std::make_unique<char16_t[]>(source.size() + 1);
        const auto inUse = std::make_unique<char16_t[]>(source.size() + 1);

        const std::size_t portableSize =
            ruvodavedor::copyWithoutTabsPortable(source, portable.get());
        const std::size_t inUseSize = ruvodavedor::copyWithoutTabs(source, inUse.get());

        ASSERT_EQ(std::u16string_view(portable.get(), portableSize),
                  std::u16string_view(inUse.get(), inUseSize))
            << "seed " << seed;
    }
}

} // namespace
