#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class QEvent;
class QWidget;
class QWindow;

namespace ruvodavedor {

// Keeps what the user does to the window while a paste waits, and lets it
// act once the paste has ended, in the order it came, as if the user had
// waited: a Merge clicked and keys typed right after Ctrl+V act on the pasted
// text. Keys typed into the waiting dialog are the window's too, Escape
// aside, which ends the wait wherever it is pressed, as closing the window
// does.
class InputHold final : public QObject {
public:
    InputHold(QWidget& window, std::function<void()> cancel);
    ~InputHold() override;
    InputHold(const InputHold&) = delete;
    InputHold& operator=(const InputHold&) = delete;

    // The dialog that shows while the wait goes on.
    void dialogShown(QWidget& dialog);
    // The wait is over: nothing is left to cancel.
    void dropCancel() {
        m_cancel = [] {
        };
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override;

private:
    void keep(const QEvent& event);

    QPointer<QWindow> m_window;
    QPointer<QWindow> m_dialog;
    std::function<void()> m_cancel;
    std::vector<std::unique_ptr<QEvent>> m_kept;
};

} // namespace ruvodavedor
