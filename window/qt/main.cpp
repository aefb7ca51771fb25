#include "Application.h"
#include "Form1.h"
#include "Version.h"
#ifdef RUVODAVEDOR_WITH_WAYLAND
#include "WaylandDisplay.h"
#endif

#include <QApplication>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

namespace {

// Without a display Qt aborts with a plugin error that hides the real cause.
// A WAYLAND_DISPLAY left behind by a session that has ended counts as none.
bool displayMissing() {
#ifdef RUVODAVEDOR_WITH_WAYLAND
    const auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr || *value == '\0';
    };
    return unset("QT_QPA_PLATFORM") && unset("DISPLAY") && unset("WAYLAND_SOCKET") &&
           !ruvodavedor::waylandCompositorAnswers();
#else
    return false;
#endif
}

} // namespace

int main(int argc, char* argv[]) {
    if (displayMissing()) {
        std::fputs("ruvodavedor: no graphical display found (DISPLAY is unset, and no Wayland "
                   "compositor answers at WAYLAND_DISPLAY).\nStart it from a desktop session, or "
                   "under a virtual X server such as xvfb-run.\n",
                   stderr);
        return EXIT_FAILURE;
    }

    // The names must be set before the first window: X11 takes WM_CLASS from them.
    QApplication::setApplicationName(QString::fromLatin1(ruvodavedor::kApplicationName));
    QApplication::setApplicationVersion(QString::fromLatin1(ruvodavedor::kVersion));
    QGuiApplication::setDesktopFileName(QString::fromLatin1(ruvodavedor::kApplicationId));
    ruvodavedor::Application app(argc, argv);

    QIcon icon;
    for (const char* size : {"16", "32", "256"}) {
        icon.addFile(QStringLiteral(":/icons/ruvodavedor-%1.png").arg(QLatin1String(size)));
    }
    QApplication::setWindowIcon(icon);

    int status = EXIT_SUCCESS;
    {
        ruvodavedor::Form1 form;
        form.show();
        status = QApplication::exec();
    }
#ifdef RUVODAVEDOR_WITH_WAYLAND
    ruvodavedor::endOnWayland(status);
#endif
    return status;
}
