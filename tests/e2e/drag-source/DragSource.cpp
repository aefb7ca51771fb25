// A program to drag text out of, for the drop tests: a small window that
// starts a drag of a file's text when the pointer is pressed on it and moved,
// and hands the text over only after a while, or dies when asked for it, or
// hands over the first half of it and then dies.
//
// Usage: drag_source FILE DELAY-MS [die|half]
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
#include <cstring>
#include <unistd.h>

namespace {

void say(const char* what) {
    std::printf("%s\n", what);
    std::fflush(stdout);
}

enum class End { Whole, Die, Half };

class SlowText final : public QMimeData {
public:
    SlowText(QByteArray utf8, int delayMs, End end)
        : m_utf8(std::move(utf8))
        , m_delayMs(delayMs)
        , m_end(end) {}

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
        if (m_end == End::Die) {
            ::_exit(1);
        }
        QThread::msleep(static_cast<unsigned long>(m_delayMs));
        QByteArray utf8 = m_utf8;
        if (m_end == End::Half) {
            // Qt writes it and closes the pipe; the process is gone at the
            // next turn of the event loop.
            utf8.truncate(utf8.size() / 2);
            QTimer::singleShot(0, [] { ::_exit(1); });
        }
        say("sent");
        if (as.id() == QMetaType::QString) {
            return QString::fromUtf8(utf8);
        }
        return utf8;
    }

private:
    QByteArray m_utf8;
    int m_delayMs;
    End m_end;
};

class Source final : public QWidget {
public:
    Source(QByteArray utf8, int delayMs, End end)
        : m_utf8(std::move(utf8))
        , m_delayMs(delayMs)
        , m_end(end) {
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
        drag->setMimeData(new SlowText(m_utf8, m_delayMs, m_end));
        say("dragging");
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
        std::printf("ended %d\n", static_cast<int>(action));
        std::fflush(stdout);
    }

private:
    QByteArray m_utf8;
    int m_delayMs;
    End m_end;
    QPointF m_pressedAt;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication::setDesktopFileName(QStringLiteral("drag-source"));
    QApplication app(argc, argv);
    End end = End::Whole;
    if (argc == 4 && std::strcmp(argv[3], "die") == 0) {
        end = End::Die;
    } else if (argc == 4 && std::strcmp(argv[3], "half") == 0) {
        end = End::Half;
    } else if (argc != 3) {
        std::fputs("usage: drag_source FILE DELAY-MS [die|half]\n", stderr);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fputs("drag_source: cannot read the file\n", stderr);
        return 2;
    }
    Source source(file.readAll(), std::atoi(argv[2]), end);
    source.show();
    QTimer::singleShot(0, [] { say("ready"); });
    return QApplication::exec();
}
