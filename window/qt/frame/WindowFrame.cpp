/*
 * Draws a title bar, border and close button of the program's own around a frameless top-level
 * window. surround shifts the window's children to make room, puts the frame beneath them over the
 * whole enlarged window, and fixes the window's size to it. The frame repaints on activation and,
 * through a filter on the window, on title or icon changes. Title-bar presses start a system move,
 * open the window menu through windowMenuRequested, or arm the close button; presses elsewhere are
 * passed on.
 */
#include "WindowFrame.h"

#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace ruvodavedor {
namespace {

constexpr int kIconSize = 16;
constexpr int kPadding = 6;
constexpr int kButtonSize = 20;

} // namespace

WindowFrame& WindowFrame::surround(QWidget& window) {
    const QPoint clientOrigin(kBorder, kTitleHeight);
    // Only direct, non-window children: grandchildren move with their parents, and child windows
    // keep their own geometry.
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow()) {
            child->move(child->pos() + clientOrigin);
        }
    }
    auto* frame = new WindowFrame(window);
    // Margins are left, top, right, bottom: a 400 by 300 window grows by two borders in width, and
    // by the title height plus one border in height.
    frame->setGeometry(
        QRect(QPoint(), window.size().grownBy({kBorder, kTitleHeight, kBorder, kBorder})));
    // Created last, the frame would otherwise be stacked above the moved children and hide them.
    frame->lower();
    // Any hint of a title or its buttons would bring the toolkit's frame back.
    window.setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // The maximum size becomes this too, which the Wayland size keeping reads as the fixed size.
    window.setFixedSize(frame->size());
    return *frame;
}

WindowFrame::WindowFrame(QWidget& window)
    : QWidget(&window) {
    setObjectName(QStringLiteral("WindowFrame"));
    setFocusPolicy(Qt::NoFocus);
    window.installEventFilter(this);
}

QRect WindowFrame::titleBar() const {
    return {0, 0, width(), kTitleHeight};
}

// The button's right edge sits kBorder plus kPadding in from the right, and it is centred
// vertically in the title bar.
QRect WindowFrame::closeButton() const {
    return {width() - kBorder - kPadding - kButtonSize, (kTitleHeight - kButtonSize) / 2,
            kButtonSize, kButtonSize};
}

bool WindowFrame::event(QEvent* event) {
    switch (event->type()) {
    // Children hear of activation through these; the frame's look follows it.
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        update();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() &&
        (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::WindowIconChange)) {
        update(titleBar());
    }
    return QWidget::eventFilter(watched, event);
}

void WindowFrame::paintEvent(QPaintEvent*) {
    const bool active = isActiveWindow();
    const QPalette& colours = palette();
    const QRect bar = titleBar();

    QPainter painter(this);
    painter.fillRect(rect(), colours.color(QPalette::Mid));
    // The frame lies under the form, which paints no background of its own
    // as a child: the body shows the window colour, as under a desktop's frame.
    painter.fillRect(rect().adjusted(kBorder, kTitleHeight, -kBorder, -kBorder),
                     colours.color(QPalette::Window));
    painter.fillRect(bar.adjusted(kBorder, kBorder, -kBorder, 0), colours.color(QPalette::Button));

    const int iconTop = (kTitleHeight - kIconSize) / 2;
    const QIcon icon = window()->windowIcon();
    if (!icon.isNull()) {
        icon.paint(&painter, QRect(kPadding, iconTop, kIconSize, kIconSize), Qt::AlignCenter,
                   active ? QIcon::Normal : QIcon::Disabled);
    }

    // Inactive windows draw their captions greyed, as the desktops' own frames do.
    const QColor ink =
        colours.color(active ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(ink);
    // Both ends reserve room for the icon or button, so the title stays centred over the whole bar
    // and is elided before it reaches either.
    const int sides = kPadding * 2 + kButtonSize;
    painter.drawText(bar.adjusted(sides, 0, -sides, 0), Qt::AlignCenter,
                     painter.fontMetrics().elidedText(window()->windowTitle(), Qt::ElideRight,
                                                      bar.width() - 2 * sides));

    const QRectF button = closeButton();
    // Highlighted only while held and under the cursor; mouseMoveEvent repaints, so the highlight
    // follows the cursor in and out.
    if (m_closePressed && button.contains(mapFromGlobal(QCursor::pos()))) {
        painter.fillRect(button, colours.color(QPalette::Midlight));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 2));
    const QRectF cross = button.adjusted(6, 6, -6, -6);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.bottomLeft(), cross.topRight());
}

void WindowFrame::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    // Ignored, the press goes on to the window beneath.
    if (!titleBar().contains(at)) {
        event->ignore();
        return;
    }
    if (closeButton().contains(at)) {
        if (event->button() == Qt::LeftButton) {
            m_closePressed = true;
            update(closeButton());
        }
    } else if (event->button() == Qt::LeftButton) {
        if (QWindow* handle = window()->windowHandle()) {
            handle->startSystemMove();
        }
    } else if (event->button() == Qt::RightButton) {
        // Sent in the window's coordinates, where the window menu is placed.
        emit windowMenuRequested(mapTo(window(), at));
    }
    event->accept();
}

void WindowFrame::mouseMoveEvent(QMouseEvent* event) {
    if (m_closePressed) {
        update(closeButton());
    }
    event->accept();
}

void WindowFrame::mouseReleaseEvent(QMouseEvent* event) {
    // Releases of other buttons, or with no press on the close button, are passed on.
    if (event->button() != Qt::LeftButton || !m_closePressed) {
        event->ignore();
        return;
    }
    m_closePressed = false;
    update(closeButton());
    // As with any button, letting go elsewhere takes the press back.
    if (closeButton().contains(event->position().toPoint())) {
        window()->close();
    }
    event->accept();
}

// The desktops' frames maximize on a double click; this window keeps its size.
void WindowFrame::mouseDoubleClickEvent(QMouseEvent* event) {
    // Accepted and dropped, so a title-bar double click reaches nothing else.
    if (titleBar().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    event->ignore();
}

} // namespace ruvodavedor
