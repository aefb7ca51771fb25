// A program to drag text out of, for the drop tests: a small window that
// starts a drag of a file's text when the pointer is pressed on it and moved,
// and hands the text over only after a while, or dies when asked for it.
//
// Usage: drag_source FILE DELAY-MS [die]
// Says on standard output: "ready" once its window shows, "pressed" and
// "dragging" as a drag starts, "asked" when the
// drop target asks for the text, "sent" once it has handed it over, and
// "ended ACTION" when the drag is over (ACTION as Qt numbers it).
#include <QApplication>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QMouseEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

void say(const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
}

class SlowText final : public QMimeData {
public:
    SlowText(QByteArray utf8, int delayMs, bool die)
        : m_utf8(std::move(utf8))
        , m_delayMs(delayMs)
        , m_die(die) {}

    [[nodiscard]] QStringList formats() const override {
        return {QStringLiteral("text/plain;charset=utf-8"), QStringLiteral("text/plain")};
    }
    [[nodiscard]] bool hasFormat(const QString& type) const override {
        return formats().contains(type);
    }

protected:
    [[nodiscard]] QVariant retrieveData(const QString& type, QMetaType as) const override {
        if (!hasFormat(type)) {
            return {};
        }
        say("asked");
        if (m_die) {
            ::_exit(1);
        }
        QThread::msleep(static_cast<unsigned long>(m_delayMs));
        say("sent");
        if (as.id() == QMetaType::QString) {
            return QString::fromUtf8(m_utf8);
        }
        return m_utf8;
    }

private:
    QByteArray m_utf8;
    int m_delayMs;
    bool m_die;
};

class Source final : public QWidget {
public:
    Source(QByteArray utf8, int delayMs, bool die)
        : m_utf8(std::move(utf8))
        , m_delayMs(delayMs)
        , m_die(die) {
        setWindowTitle(QStringLiteral("drag source"));
        setFixedSize(160, 100);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        m_pressedAt = event->position();
        say("pressed");
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!(event->buttons() & Qt::LeftButton) ||
            (event->position() - m_pressedAt).manhattanLength() <
                QApplication::startDragDistance()) {
            return;
        }
        auto* drag = new QDrag(this);
        drag->setMimeData(new SlowText(m_utf8, m_delayMs, m_die));
        say("dragging");
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
        std::printf("ended %d\n", static_cast<int>(action));
        std::fflush(stdout);
    }

private:
    QByteArray m_utf8;
    int m_delayMs;
    bool m_die;
    QPointF m_pressedAt;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication::setDesktopFileName(QStringLiteral("drag-source"));
    QApplication app(argc, argv);
    if (argc < 3 || argc > 4) {
        std::fputs("usage: drag_source FILE DELAY-MS [die]\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fputs("drag_source: cannot read the file\n", stderr);
        return 2;
    }
    Source source(file.readAll(), std::atoi(argv[2]), argc == 4);
    source.show();
    QTimer::singleShot(0, [] { say("ready"); });
    return QApplication::exec();
}
