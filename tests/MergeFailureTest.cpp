#include "AllocationLimit.h"
#include "Command1Click.h"
#include "MemoryForm.h"
#include "MergeError.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using ruvodavedor::Command1_Click;
using ruvodavedor::MergeError;
using ruvodavedor::test::AllocationLimit;
using ruvodavedor::test::MemoryEditBox;
using ruvodavedor::test::MemoryForm;

namespace {

class FailingReadBox : public MemoryEditBox {
public:
    using MemoryEditBox::MemoryEditBox;
    [[nodiscard]] std::u16string text() const override { throw std::runtime_error("read failed"); }
};

class FailingWriteBox : public MemoryEditBox {
public:
    using MemoryEditBox::MemoryEditBox;
    void setText(std::u16string_view) override { throw std::runtime_error("write failed"); }
};

TEST(MergeFailure, OutputThatRefusesTheWriteKeepsItsText) {
    MemoryForm<MemoryEditBox, FailingWriteBox> form(u"a\tb", u"earlier");

    EXPECT_THROW(Command1_Click(form), MergeError);

    EXPECT_EQ(form.box2.peek(), u"earlier");
    EXPECT_EQ(form.box1.peek(), u"a\tb");
}

TEST(MergeFailure, UnreadableSourceLeavesOutputUntouched) {
    MemoryForm<FailingReadBox, MemoryEditBox> form(u"a\tb", u"earlier");

    EXPECT_THROW(Command1_Click(form), MergeError);

    EXPECT_EQ(form.box2.peek(), u"earlier");
    EXPECT_EQ(form.box2.writes(), 0);
}

TEST(MergeFailure, ResultTooLargeToBuildLeavesBothBoxesAsTheyWere) {
    // Both texts fit in memory on their own; only the merged one does not.
    const std::u16string source(1000, u'x');
    const std::u16string earlier(1000, u'y');
    MemoryForm form(source, earlier);

    try {
        const AllocationLimit limit((source.size() + earlier.size()) * sizeof(char16_t) - 100);
        Command1_Click(form);
        FAIL() << "the merge should have run out of memory";
    } catch (const MergeError& error) {
        EXPECT_NE(std::string(error.what()).find("memory"), std::string::npos) << error.what();
    }

    EXPECT_EQ(form.box2.peek(), earlier);
    EXPECT_EQ(form.box2.writes(), 0);
    EXPECT_EQ(form.box1.peek(), source);
}

TEST(MergeFailure, ErrorMessageNamesTheCause) {
    MemoryForm<MemoryEditBox, FailingWriteBox> form(u"a", u"");
    try {
        Command1_Click(form);
        FAIL() << "expected a MergeError";
    } catch (const MergeError& error) {
        EXPECT_NE(std::string(error.what()).find("write failed"), std::string::npos)
            << error.what();
    }
}

} // namespace
