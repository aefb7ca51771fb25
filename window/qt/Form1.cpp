#include "Form1.h"
#include "ui_Form1.h"

#include "BusyCursor.h"
#include "Command1Click.h"
#include "FrameHints.h"
#include "LastFrame.h"
#include "MergeError.h"
#include "WindowRole.h"

#include <QCloseEvent>
#include <QMessageBox>

namespace ruvodavedor {

Form1::Form1(QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::Form1>()) {
    presentForm1AsWindow();
    m_ui->setupUi(this);
    connect(m_ui->Command1, &QPushButton::clicked, this, &Form1::merge);

    // A fixed-size window: title bar, system menu and close button only. Set
    // before the native window exists so the window manager is told at once.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());
    restrictFrameToMoveAndClose(*this);
    m_ui->Text1->setFocus();
}

Form1::~Form1() = default;

EditBox<char>& Form1::Text1() {
    return *m_ui->Text1;
}

EditBox<char>& Form1::Text2() {
    return *m_ui->Text2;
}

// The caret blinks until the last moment.
void Form1::closeEvent(QCloseEvent* event) {
    waitForLastFrame(*this);
    QWidget::closeEvent(event);
}

void Form1::merge() {
    try {
        const BusyCursor busy;
        Command1_Click(*this);
    } catch (const MergeError& error) {
        QMessageBox::warning(this, windowTitle(), QString::fromUtf8(error.what()));
    }
}

} // namespace ruvodavedor
