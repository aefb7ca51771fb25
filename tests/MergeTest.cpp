#include "Command1Click.h"
#include "MemoryForm.h"
#include "ReferenceMerge.h"
#include "TabStrip.h"
#include "TextInUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <type_traits>

using ruvodavedor::Command1_Click;
using ruvodavedor::test::inUnits;
using ruvodavedor::test::MemoryForm;
using ruvodavedor::test::referenceMerge;

namespace {

// Every test runs on UTF-8 bytes, as the Linux boxes keep them, and on UTF-16
// units, as the Windows boxes do.
template <typename Unit> class Merge : public testing::Test {
public:
    using Text = std::basic_string<Unit>;
    static Text units(std::u16string_view text) { return inUnits<Unit>(text); }
};

struct UnitName {
    template <typename Unit> static std::string GetName(int) {
        return std::is_same_v<Unit, char> ? "Utf8" : "Utf16";
    }
};

using Units = testing::Types<char, char16_t>;
TYPED_TEST_SUITE(Merge, Units, UnitName);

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

struct MergeCase {
    const char* name;
    std::u16string text1;
    std::u16string text2Before;
    std::u16string text2After;
};

const MergeCase kCases[] = {
    {"two_rows_crlf", u"a\tb\tc\r\nd\te", u"", u"abc\r\nde"},
    {"appends_without_separator", u"x\ty", u"earlier", u"earlierxy"},
    {"digits_are_text_not_numbers", u"3\t4", u"12", u"1234"},
    {"only_tabs", u"\t\t\t", u"kept", u"kept"},
    {"empty_cells_and_edge_tabs", u"\ta\t\tb\t\n\t\tc\t", u"", u"ab\nc"},
    {"trailing_line_break_kept", u"a\tb\n", u"", u"ab\n"},
    {"lone_cr_and_lf_kept", u"a\rb\nc\r", u"", u"a\rb\nc\r"},
    {"spaces_kept", u" a \t b ", u"", u" a  b "},
    {"controls_kept", u"\t" + kControls + u"\t", u"", kControls},
    {"unicode_separators_and_specials_kept",
     u"\u00A0\t\u2028\t\u2029\uFEFF\uFFFC\uFFFD\uFDD0\uFDD1\uFFFF", u"",
     u"\u00A0\u2028\u2029\uFEFF\uFFFC\uFFFD\uFDD0\uFDD1\uFFFF"},
    // A tab's value in the other byte of a unit, or in a byte's low bits.
    {"tab_value_elsewhere_kept", u"\u0900\t\u0909\u0109\u0089\t\u0989", u"",
     u"\u0900\u0909\u0109\u0089\u0989"},
    {"surrogate_pairs_kept", u"\U0001F600\t\U00010000\t\U0010FFFF", u"",
     u"\U0001F600\U00010000\U0010FFFF"},
    {"lone_surrogates_kept", std::u16string{0xDC00, u'\t', 0xD800, 0xDFFF, u'\t', 0xDBFF, 0xD800},
     u"", std::u16string{0xDC00, 0xD800, 0xDFFF, 0xDBFF, 0xD800}},
    {"embedded_nul_kept", std::u16string{u'a', 0, u'\t', 0}, u"", std::u16string{u'a', 0, 0}},
    // Long enough to cross the vectorised blocks with tabs at every offset.
    {"tabs_at_every_block_offset", u"0\t12\t345\t6789\tabcde\tfghijk\tlmnopqr\tstuvwxyz\t.", u"",
     u"0123456789abcdefghijklmnopqrstuvwxyz."},
};

TYPED_TEST(Merge, AppendsSourceWithoutTabs) {
    for (const MergeCase& mergeCase : kCases) {
        SCOPED_TRACE(mergeCase.name);
        const auto text1 = TestFixture::units(mergeCase.text1);
        MemoryForm<TypeParam> form(text1, TestFixture::units(mergeCase.text2Before));

        Command1_Click(form);

        EXPECT_EQ(form.box2.peek(), TestFixture::units(mergeCase.text2After));
        EXPECT_EQ(form.box1.peek(), text1);
        EXPECT_EQ(form.box1.writes(), 0);
    }
}

// Bytes that are no UTF-8 at all pass as they are: the merge walks units.
TEST(MergeBytes, KeepsBytesThatAreNotUtf8) {
    MemoryForm<char> form(std::string("\xFF\t\x80\xC3\t\x89\xC0\t"), std::string("\xFE"));

    Command1_Click(form);

    EXPECT_EQ(form.box2.peek(), std::string("\xFE\xFF\x80\xC3\x89\xC0"));
}

// How often a click touches each box: an empty source leaves Text2 alone,
// any other reads each box once and writes Text2 once; Text1 is never written.
TYPED_TEST(Merge, TouchesEachBoxAsLittleAsItCan) {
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
        MemoryForm<TypeParam> form(TestFixture::units(click.source),
                                   TestFixture::units(u"earlier"));

        Command1_Click(form);

        EXPECT_EQ(form.box2.peek(), TestFixture::units(click.expected));
        EXPECT_EQ(form.box1.reads(), 1);
        EXPECT_EQ(form.box1.writes(), 0);
        EXPECT_EQ(form.box2.reads(), click.text2Reads);
        EXPECT_EQ(form.box2.writes(), click.text2Writes);
    }
}

TYPED_TEST(Merge, ClicksAccumulateAndHandEditsSurvive) {
    MemoryForm<TypeParam> form(TestFixture::units(u"a\tb\n"), {});

    Command1_Click(form);
    Command1_Click(form);
    EXPECT_EQ(form.box2.peek(), TestFixture::units(u"ab\nab\n"));

    form.box2.setText(TestFixture::units(u"edited\n"));
    form.box1.setText(TestFixture::units(u"c\td"));
    Command1_Click(form);
    Command1_Click(form);
    EXPECT_EQ(form.box2.peek(), TestFixture::units(u"edited\ncdcd"));
}

// Draws text from the units most likely to trip a merge up: tabs and line
// breaks, other controls, surrogates paired and alone (in UTF-8, stray bytes
// of every value), and long runs.
template <typename Unit> class TextGenerator {
public:
    explicit TextGenerator(unsigned seed)
        : m_random(seed) {}

    std::basic_string<Unit> text(std::size_t maxLength) {
        std::basic_string<Unit> result;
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
    void appendPiece(std::basic_string<Unit>& out) {
        static constexpr std::array<char16_t, 16> kSpecial = {
            u'\t', u'\t', u'\t', u'\r', u'\n',  u'\v',  u'\f',  0,
            0x1F,  0x7F,  0x85,  0xA0,  0x2028, 0x2029, 0xFEFF, 0xFFFF};
        switch (pick(8)) {
        case 0:
        case 1:
            out += inUnits<Unit>(std::u16string(1, kSpecial[pick(kSpecial.size())]));
            break;
        case 2:
            out += inUnits<Unit>(u"\U0001F4A9");
            break;
        case 3:
            if constexpr (std::is_same_v<Unit, char>) {
                out += static_cast<char>(pick(256));
            } else {
                out += static_cast<char16_t>(0xD800 + pick(0x800)); // a lone surrogate
            }
            break;
        case 4:
            out.append(1 + pick(40), pick(2) == 0 ? Unit('\t') : Unit('x'));
            break;
        default:
            out += static_cast<Unit>('a' + pick(26));
            break;
        }
    }

    std::mt19937 m_random;
};

TYPED_TEST(Merge, AgreesWithStepByStepModel) {
    using Text = typename TestFixture::Text;
    for (unsigned seed = 0; seed < 300; ++seed) {
        TextGenerator<TypeParam> generator(seed);
        const Text source = generator.text(seed % 10 == 0 ? 3000 : 200);
        const Text startingOutput = generator.pick(2) == 0 ? Text() : generator.text(50);
        const std::size_t clicks = 1 + generator.pick(3);

        MemoryForm<TypeParam> model(source, startingOutput);
        MemoryForm<TypeParam> real(source, startingOutput);
        for (std::size_t click = 0; click < clicks; ++click) {
            referenceMerge(model);
            Command1_Click(real);
        }

        ASSERT_EQ(real.box2.peek(), model.box2.peek()) << "seed " << seed;
        ASSERT_EQ(real.box1.peek(), source) << "seed " << seed;
    }
}

// Each stripper, the ones that write past the caches through a buffer of
// their own among them, must give what a plain walk gives: into outputs at
// every alignment, and in place of the source.
TYPED_TEST(Merge, EveryStripperOfThisProcessorAgreesWithAPlainWalk) {
    using Text = typename TestFixture::Text;
    const auto strippers = ruvodavedor::tabStrippersForThisProcessor<TypeParam>();
    ASSERT_FALSE(strippers.empty());
    const auto check = [&strippers](const Text& source, std::size_t offset, unsigned seed) {
        Text expected;
        std::remove_copy(source.begin(), source.end(), std::back_inserter(expected),
                         TypeParam('\t'));
        // No room past what the contract asks for, so that a sanitizer sees any
        // store beyond it.
        const auto out = std::make_unique<TypeParam[]>(offset + source.size());
        for (std::size_t which = 0; which < strippers.size(); ++which) {
            const std::size_t written = strippers[which](source, out.get() + offset);
            ASSERT_EQ(std::basic_string_view<TypeParam>(out.get() + offset, written), expected)
                << "stripper " << which << ", seed " << seed << ", offset " << offset;
            Text inPlace = source;
            inPlace.resize(strippers[which](inPlace, inPlace.data()));
            ASSERT_EQ(inPlace, expected) << "in place, stripper " << which << ", seed " << seed;
        }
        ASSERT_EQ(ruvodavedor::copyWithoutTabs<TypeParam>(source, out.get()), expected.size());
    };
    for (unsigned seed = 0; seed < 200; ++seed) {
        TextGenerator<TypeParam> generator(seed);
        check(generator.text(500), seed % 32, seed);
    }
    // Many of the streaming strippers' chunks, at every output alignment.
    TextGenerator<TypeParam> generator(1);
    Text large;
    while (large.size() < 100'000) {
        large += generator.text(4000);
    }
    for (std::size_t offset = 0; offset < 64 / sizeof(TypeParam); ++offset) {
        check(large, offset, 1);
    }
}

} // namespace
