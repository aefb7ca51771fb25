#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace ruvodavedor {

// Shows the busy cursor for as long as it lives.
//
// Not on Wayland: there Qt animates the busy cursor with frame callbacks of
// its own, and a cursor change while one is pending can crash the program
// inside Qt (seen with Qt 6.4 under sway, during a paste that waits for a slow
// clipboard owner). The "Pasting" dialog says a paste is waiting, and a merge
// holds the window for a moment only.
class BusyCursor {
public:
    BusyCursor()
        : m_shown(!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        if (m_shown) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        }
    }
    ~BusyCursor() {
        if (m_shown) {
            QGuiApplication::restoreOverrideCursor();
        }
    }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;

private:
    bool m_shown;
};

} // namespace ruvodavedor
