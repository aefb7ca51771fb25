#include "InputHold.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

namespace ruvodavedor {
namespace {

bool isKey(const QEvent& event) {
    return event.type() == QEvent::KeyPress || event.type() == QEvent::KeyRelease;
}

// Asks whether a key is for a shortcut: the answer must come from where the
// key is going, or the shortcut is never tried.
bool isShortcutQuestion(const QEvent& event) {
    return event.type() == QEvent::ShortcutOverride;
}

bool isEscape(const QEvent& event) {
    return isKey(event) && static_cast<const QKeyEvent&>(event).key() == Qt::Key_Escape;
}

} // namespace

InputHold::InputHold(QWidget& window, std::function<void()> cancel)
    : m_window(window.window()->windowHandle())
    , m_cancel(std::move(cancel)) {
    QCoreApplication::instance()->installEventFilter(this);
}

// Posted rather than sent: they act once the paste has taken its text in.
InputHold::~InputHold() {
    QCoreApplication::instance()->removeEventFilter(this);
    if (m_window.isNull()) {
        return;
    }
    for (auto& event : m_kept) {
        QCoreApplication::postEvent(m_window, event.release());
    }
}

void InputHold::dialogShown(QWidget& dialog) {
    m_dialog = dialog.windowHandle();
}

void InputHold::keep(const QEvent& event) {
    m_kept.emplace_back(event.clone());
}

bool InputHold::eventFilter(QObject* target, QEvent* event) {
    if (target != m_window && target != m_dialog) {
        return false;
    }
    if (event->type() == QEvent::Close && target == m_window) {
        m_cancel();
        return false;
    }
    if (!event->isInputEvent() || isShortcutQuestion(*event)) {
        return false;
    }
    if (isEscape(*event)) {
        if (target == m_dialog) {
            return false;
        }
        if (event->type() == QEvent::KeyPress) {
            m_cancel();
        }
        return true;
    }
    // The dialog keeps its clicks, for its Cancel button.
    if (target == m_dialog && !isKey(*event)) {
        return false;
    }
    keep(*event);
    return true;
}

} // namespace ruvodavedor
