// Everything that leans on the inside of Qt's Wayland plugin is in this file.
#include "WaylandFrame.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <QtPlugin>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

#include <wayland-client.h>
#include <xdg-shell-client-protocol.h>

// Debian 12 ships QtWaylandClient 6.4 without its private headers. These are
// the parts of that version's decoration interface the frame uses, declared as
// the library exports them; the build only compiles them against Qt 6.4.
// Member order matters: it is the order of the library's virtual tables.
QT_BEGIN_NAMESPACE
namespace QtWaylandClient {

class QWaylandInputDevice;

class QWaylandWindow {
public:
    void restoreMouseCursor(QWaylandInputDevice* device);
};

class QWaylandAbstractDecoration : public QObject {
public:
    // What Q_OBJECT declares; the library holds the definitions.
    static const QMetaObject staticMetaObject;
    const QMetaObject* metaObject() const override;
    void* qt_metacast(const char* name) override;
    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;

    enum MarginsType { Full, ShadowsExcluded, ShadowsOnly };

    QWaylandAbstractDecoration();
    ~QWaylandAbstractDecoration() override;

    QWaylandWindow* waylandWindow() const;
    virtual QMargins margins(MarginsType marginsType = Full) const = 0;
    QWindow* window() const;
    virtual bool handleMouse(QWaylandInputDevice* inputDevice, const QPointF& local,
                             const QPointF& global, Qt::MouseButtons buttons,
                             Qt::KeyboardModifiers modifiers) = 0;
    virtual bool handleTouch(QWaylandInputDevice* inputDevice, const QPointF& local,
                             const QPointF& global, QEventPoint::State state,
                             Qt::KeyboardModifiers modifiers) = 0;

protected:
    virtual void paint(QPaintDevice* device) = 0;
    void setMouseButtons(Qt::MouseButtons buttons);
    void startMove(QWaylandInputDevice* inputDevice, Qt::MouseButtons buttons);
    void showWindowMenu(QWaylandInputDevice* inputDevice);
    bool isLeftClicked(Qt::MouseButtons buttons);
    bool isRightClicked(Qt::MouseButtons buttons);
    bool isLeftReleased(Qt::MouseButtons buttons);
};

class QWaylandDecorationPlugin : public QObject {
public:
    static const QMetaObject staticMetaObject;
    const QMetaObject* metaObject() const override;
    void* qt_metacast(const char* name) override;
    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;

    explicit QWaylandDecorationPlugin(QObject* parent = nullptr);
    ~QWaylandDecorationPlugin() override;

    virtual QWaylandAbstractDecoration* create(const QString& key,
                                               const QStringList& parameters) = 0;
};

} // namespace QtWaylandClient
QT_END_NAMESPACE

namespace ruvodavedor {
namespace {

using QtWaylandClient::QWaylandAbstractDecoration;
using QtWaylandClient::QWaylandInputDevice;

// The key WaylandFrame.json gives the plugin.
constexpr auto kDecorationKey = "ruvodavedor";

// A title bar with the icon, the caption and a close button, and a thin
// border. No minimize or maximize button, no resize edges: the window is
// fixed, and a compositor without a taskbar (weston) gives a minimized window
// no way back.
class FixedFrame : public QWaylandAbstractDecoration {
public:
    QMargins margins(MarginsType type) const override {
        if (type == ShadowsOnly) {
            return {};
        }
        return {kBorder, kTitleHeight, kBorder, kBorder};
    }

    bool handleMouse(QWaylandInputDevice* inputDevice, const QPointF& local, const QPointF&,
                     Qt::MouseButtons buttons, Qt::KeyboardModifiers) override {
        if (content().contains(local.toPoint())) {
            setMouseButtons(buttons);
            return false;
        }
        waylandWindow()->restoreMouseCursor(inputDevice);
        if (local.y() < kTitleHeight) {
            if (closeButton().contains(local)) {
                if (isLeftClicked(buttons)) {
                    m_closePressed = true;
                } else if (isLeftReleased(buttons) && m_closePressed) {
                    QWindowSystemInterface::handleCloseEvent(window());
                }
            } else if (isRightClicked(buttons)) {
                showWindowMenu(inputDevice);
            } else {
                startMove(inputDevice, buttons);
            }
        }
        if (!(buttons & Qt::LeftButton)) {
            m_closePressed = false;
        }
        setMouseButtons(buttons);
        return true;
    }

    bool handleTouch(QWaylandInputDevice*, const QPointF& local, const QPointF&,
                     QEventPoint::State state, Qt::KeyboardModifiers) override {
        if (content().contains(local.toPoint())) {
            return false;
        }
        if (state == QEventPoint::Pressed && closeButton().contains(local)) {
            QWindowSystemInterface::handleCloseEvent(window());
        }
        return true;
    }

protected:
    void paint(QPaintDevice* device) override {
        const QPalette palette;
        const bool active = window()->isActive();
        const QRect frame(QPoint(), window()->size().grownBy(margins(Full)));
        const QRect titleBar(0, 0, frame.width(), kTitleHeight);

        QPainter painter(device);
        painter.fillRect(frame, palette.color(QPalette::Mid));
        painter.fillRect(titleBar.adjusted(kBorder, kBorder, -kBorder, 0),
                         palette.color(QPalette::Button));

        const QIcon icon = window()->icon();
        const int iconTop = (kTitleHeight - kIconSize) / 2;
        if (!icon.isNull()) {
            icon.paint(&painter, QRect(kPadding, iconTop, kIconSize, kIconSize));
        }

        const QColor ink =
            palette.color(active ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
        QFont font = painter.font();
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(ink);
        const int sides = kPadding * 2 + kIconSize;
        painter.drawText(titleBar.adjusted(sides, 0, -sides, 0), Qt::AlignCenter,
                         window()->title());

        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ink, 2));
        const QRectF cross = closeButton().adjusted(6, 6, -6, -6);
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.bottomLeft(), cross.topRight());
    }

private:
    static constexpr int kBorder = 1;
    static constexpr int kTitleHeight = 28;
    static constexpr int kIconSize = 16;
    static constexpr int kPadding = 6;
    static constexpr int kButtonSize = 20;

    QRect content() const { return {QPoint(kBorder, kTitleHeight), window()->size()}; }

    QRectF closeButton() const {
        const int right = kBorder + window()->width() - kPadding;
        return {qreal(right - kButtonSize), qreal(kTitleHeight - kButtonSize) / 2,
                qreal(kButtonSize), qreal(kButtonSize)};
    }

    bool m_closePressed = false;
};

} // namespace
} // namespace ruvodavedor

class RuvodavedorWaylandFramePlugin : public QtWaylandClient::QWaylandDecorationPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID
                      "org.qt-project.Qt.WaylandClient.QWaylandDecorationFactoryInterface.5.4" FILE
                      "WaylandFrame.json")

public:
    QtWaylandClient::QWaylandAbstractDecoration* create(const QString&,
                                                        const QStringList&) override {
        return new ruvodavedor::FixedFrame;
    }
};

Q_IMPORT_PLUGIN(RuvodavedorWaylandFramePlugin)

namespace ruvodavedor {

void preferOwnWaylandFrame() {
    // Qt reads the variable when it decorates the first window.
    if (qEnvironmentVariableIsEmpty("QT_WAYLAND_DECORATION")) {
        qputenv("QT_WAYLAND_DECORATION", kDecorationKey);
    }
}

void keepWaylandWindowNormal(QWidget& widget) {
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        return;
    }
    widget.winId();
    QWindow& window = *widget.windowHandle();
    auto* native = QGuiApplication::platformNativeInterface();
    const auto toplevel = [native, &window] {
        return static_cast<xdg_toplevel*>(native->nativeResourceForWindow("xdg_toplevel", &window));
    };
    QObject::connect(
        &window, &QWindow::windowStateChanged, &window, [native, toplevel, &window, &widget] {
            const Qt::WindowStates states = window.windowStates();
            if (states & Qt::WindowFullScreen) {
                // A fullscreen window may be smaller than the screen, so it is
                // safe to draw. Compositors weigh a request to leave a state
                // against the state last drawn, so draw first, then ask.
                widget.repaint();
                if (toplevel() != nullptr) {
                    xdg_toplevel_unset_fullscreen(toplevel());
                }
                return;
            }
            if (!(states & Qt::WindowMaximized) || toplevel() == nullptr) {
                return;
            }
            auto* display =
                static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
            auto* platformWindow = dynamic_cast<QObject*>(window.handle());
            if (display == nullptr || platformWindow == nullptr) {
                return;
            }
            // Qt has taken on the maximized state and will draw the window at its
            // fixed size next, which weston punishes by ending the program. Nor
            // does weston answer a plain request to leave the state before it has
            // seen it drawn. Fullscreen is the way out: the window may be smaller
            // than the screen there, and it is left as above.
            xdg_toplevel_unset_maximized(toplevel());
            xdg_toplevel_set_fullscreen(toplevel(), nullptr);
            const QDeadlineTimer deadline(2000);
            while ((window.windowStates() & Qt::WindowMaximized) && !deadline.hasExpired()) {
                if (wl_display_roundtrip(display) < 0) {
                    return;
                }
                // Qt queues the taking on of a new state as a call to its window;
                // taking it on now keeps anything from being drawn before.
                QCoreApplication::sendPostedEvents(platformWindow, QEvent::MetaCall);
                if (window.windowStates() & Qt::WindowMaximized) {
                    QThread::msleep(5);
                }
            }
        });
}

} // namespace ruvodavedor

#include "WaylandFrame.moc"
