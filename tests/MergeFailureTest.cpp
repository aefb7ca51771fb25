/*
 * Checks that a failing click of Command1_Click throws MergeError and leaves both boxes as they
 * were. Each test builds a MemoryForm from text boxes in memory, swapping one box for a type that
 * throws on read or on write, or runs the click under an AllocationLimit. The suite is typed, so
 * every test runs once on char (UTF-8 bytes) and once on char16_t (UTF-16 units). Texts are
 * written once as UTF-16 literals and converted to the unit under test through units().
 */
#include "AllocationLimit.h"
#include "Command1Click.h"
#include "MemoryForm.h"
#include "MergeError.h"
#include "TextInUnits.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <type_traits>

using ruvodavedor::Command1_Click;
using ruvodavedor::MergeError;
using ruvodavedor::test::AllocationLimit;
using ruvodavedor::test::inUnits;
using ruvodavedor::test::MemoryEditBox;
using ruvodavedor::test::MemoryForm;

namespace {

// Every read of this box throws, so the merge cannot get its text; below it takes the source's
// place.
template <typename Unit> class FailingReadBox : public MemoryEditBox<Unit> {
public:
    using MemoryEditBox<Unit>::MemoryEditBox;
    [[nodiscard]] std::basic_string<Unit> text() const override {
        throw std::runtime_error("read failed");
    }
};

// Every write throws before anything is stored, so peek() still shows the text the box started
// with.
template <typename Unit> class FailingWriteBox : public MemoryEditBox<Unit> {
public:
    using MemoryEditBox<Unit>::MemoryEditBox;
    void setText(std::basic_string_view<Unit>) override {
        throw std::runtime_error("write failed");
    }
};

// On UTF-8 bytes and on UTF-16 units alike.
template <typename Unit> class MergeFailure : public testing::Test {
public:
    static std::basic_string<Unit> units(std::u16string_view text) { return inUnits<Unit>(text); }
};

// Gives the typed suites readable names, Utf8 or Utf16, in place of the type index gtest passes
// and this ignores.
struct UnitName {
    template <typename Unit> static std::string GetName(int) {
        return std::is_same_v<Unit, char> ? "Utf8" : "Utf16";
    }
};

using Units = testing::Types<char, char16_t>;
TYPED_TEST_SUITE(MergeFailure, Units, UnitName);

TYPED_TEST(MergeFailure, OutputThatRefusesTheWriteKeepsItsText) {
    MemoryForm<TypeParam, MemoryEditBox<TypeParam>, FailingWriteBox<TypeParam>> form(
        TestFixture::units(u"a\tb"), TestFixture::units(u"earlier"));

    EXPECT_THROW(Command1_Click(form), MergeError);

    // The source box is checked too: a failed write to the output must not spill into box1.
    EXPECT_EQ(form.box2.peek(), TestFixture::units(u"earlier"));
    EXPECT_EQ(form.box1.peek(), TestFixture::units(u"a\tb"));
}

TYPED_TEST(MergeFailure, UnreadableSourceLeavesOutputUntouched) {
    MemoryForm<TypeParam, FailingReadBox<TypeParam>, MemoryEditBox<TypeParam>> form(
        TestFixture::units(u"a\tb"), TestFixture::units(u"earlier"));

    EXPECT_THROW(Command1_Click(form), MergeError);

    EXPECT_EQ(form.box2.peek(), TestFixture::units(u"earlier"));
    // Zero writes, not just an unchanged text, shows the output was never touched after the source
    // failed to read.
    EXPECT_EQ(form.box2.writes(), 0);
}

TYPED_TEST(MergeFailure, ResultTooLargeToBuildLeavesBothBoxesAsTheyWere) {
    // Both texts fit in memory on their own; only the merged one does not.
    const std::basic_string<TypeParam> source(1000, TypeParam('x'));
    const std::basic_string<TypeParam> earlier(1000, TypeParam('y'));
    MemoryForm<TypeParam> form(source, earlier);

    try {
        // The limit is 100 bytes short of the merged text's size: 1900 bytes for UTF-8 and 3900
        // for UTF-16, against 2000 units merged. It is scoped to the try block, so the checks
        // after it run without the limit.
        const AllocationLimit limit((source.size() + earlier.size()) * sizeof(TypeParam) - 100);
        Command1_Click(form);
        // Reached only if the click returned normally, which makes that a failure rather than a
        // silent pass.
        FAIL() << "the merge should have run out of memory";
    } catch (const MergeError& error) {
        EXPECT_NE(std::string(error.what()).find("memory"), std::string::npos) << error.what();
    }

    EXPECT_EQ(form.box2.peek(), earlier);
    EXPECT_EQ(form.box2.writes(), 0);
    EXPECT_EQ(form.box1.peek(), source);
}

TYPED_TEST(MergeFailure, ErrorMessageNamesTheCause) {
    MemoryForm<TypeParam, MemoryEditBox<TypeParam>, FailingWriteBox<TypeParam>> form(
        TestFixture::units(u"a"), {});
    try {
        Command1_Click(form);
        FAIL() << "expected a MergeError";
    } catch (const MergeError& error) {
        // The box's own message, "write failed", must reach what(), so the cause is not lost in
        // the wrapping.
        EXPECT_NE(std::string(error.what()).find("write failed"), std::string::npos)
            << error.what();
    }
}

} // namespace
