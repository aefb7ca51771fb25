#pragma once

#include "EditBox.h"
#include "MergeForm.h"

#include <string>
#include <string_view>
#include <utility>

namespace ruvodavedor::test {

// A box held in memory that counts how it is used.
class MemoryEditBox : public EditBox {
public:
    MemoryEditBox() = default;
    explicit MemoryEditBox(std::u16string text)
        : m_text(std::move(text)) {}

    [[nodiscard]] std::u16string text() const override {
        ++m_reads;
        return m_text;
    }
    void setText(std::u16string_view text) override {
        ++m_writes;
        m_text.assign(text);
    }

    [[nodiscard]] const std::u16string& peek() const { return m_text; }
    [[nodiscard]] int reads() const { return m_reads; }
    [[nodiscard]] int writes() const { return m_writes; }

private:
    std::u16string m_text;
    mutable int m_reads = 0;
    int m_writes = 0;
};

template <class Box1 = MemoryEditBox, class Box2 = MemoryEditBox>
class MemoryForm : public MergeForm {
public:
    MemoryForm() = default;
    MemoryForm(std::u16string text1, std::u16string text2)
        : box1(std::move(text1))
        , box2(std::move(text2)) {}

    EditBox& Text1() override { return box1; }
    EditBox& Text2() override { return box2; }

    Box1 box1;
    Box2 box2;
};

} // namespace ruvodavedor::test
