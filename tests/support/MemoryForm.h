#pragma once

#include "EditBox.h"
#include "MergeForm.h"

#include <string>
#include <string_view>
#include <utility>

namespace ruvodavedor::test {

// A box held in memory that counts how it is used.
template <TextUnit Unit> class MemoryEditBox : public EditBox<Unit> {
public:
    using Text = typename EditBox<Unit>::Text;
    using TextView = typename EditBox<Unit>::TextView;

    MemoryEditBox() = default;
    explicit MemoryEditBox(Text text)
        : m_text(std::move(text)) {}

    [[nodiscard]] Text text() const override {
        ++m_reads;
        return m_text;
    }
    void setText(TextView text) override {
        ++m_writes;
        m_text.assign(text);
    }

    [[nodiscard]] const Text& peek() const { return m_text; }
    [[nodiscard]] int reads() const { return m_reads; }
    [[nodiscard]] int writes() const { return m_writes; }

private:
    Text m_text;
    // Mutable so that the const text() can still count reads.
    mutable int m_reads = 0;
    int m_writes = 0;
};

template <TextUnit Unit, class Box1 = MemoryEditBox<Unit>, class Box2 = MemoryEditBox<Unit>>
class MemoryForm : public MergeForm<Unit> {
public:
    using Text = typename EditBox<Unit>::Text;

    MemoryForm() = default;
    MemoryForm(Text text1, Text text2)
        : box1(std::move(text1))
        , box2(std::move(text2)) {}

    EditBox<Unit>& Text1() override { return box1; }
    EditBox<Unit>& Text2() override { return box2; }

    Box1 box1;
    Box2 box2;
};

} // namespace ruvodavedor::test
