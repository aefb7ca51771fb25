#pragma once

#include "MergeForm.h"

#include <QWidget>

#include <memory>

namespace Ui {
class Form1;
}

namespace ruvodavedor {

// The program's one window: the source box, the Merge button and the box that
// gathers merged rows.
class Form1 : public QWidget, public MergeForm<char> {
    Q_OBJECT

public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    EditBox<char>& Text1() override;
    EditBox<char>& Text2() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void merge();

    std::unique_ptr<Ui::Form1> m_ui;
};

} // namespace ruvodavedor
