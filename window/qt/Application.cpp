#include "Application.h"

#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <new>

namespace ruvodavedor {

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::bad_alloc&) {
        // Told once the event has unwound and its memory is back.
        QTimer::singleShot(0, this, &Application::tellNoMemory);
        return false;
    }
}

void Application::tellNoMemory() {
    // One message at a time, however many events ran short meanwhile.
    if (m_telling) {
        return;
    }
    m_telling = true;
    QWidget* window = activeWindow();
    QMessageBox::warning(window, window != nullptr ? window->windowTitle() : applicationName(),
                         tr("There was not enough memory to finish what you asked for."));
    m_telling = false;
}

} // namespace ruvodavedor
