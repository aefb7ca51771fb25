#pragma once

#include <QWidget>

namespace ruvodavedor {

// A title bar (icon, caption, close button) and a thin border that the
// program draws around its window where the desktop draws none: Wayland
// compositors such as GNOME's mutter and weston leave the frame to the
// program. No minimize or maximize button and no resize edges, since the
// window keeps its size; a compositor without a taskbar (weston) would give a
// minimized window no way back.
//
// It is a child widget under all others, so the window stays one surface and
// the frame's size counts in the window's own fixed size.
class WindowFrame : public QWidget {
    Q_OBJECT

public:
    static constexpr int kBorder = 1;
    static constexpr int kTitleHeight = 28;

    // Takes the window's frame over: the window loses the toolkit's frame,
    // grows by this one and its contents move inside it, where they keep
    // their places relative to each other. Call before the window is shown.
    static WindowFrame& surround(QWidget& window);

    [[nodiscard]] QRect titleBar() const;
    [[nodiscard]] QRect closeButton() const;

signals:
    // A right click on the title bar, at a point of the window.
    void windowMenuRequested(QPoint position);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    explicit WindowFrame(QWidget& window);

    bool m_closePressed = false;
};

} // namespace ruvodavedor
