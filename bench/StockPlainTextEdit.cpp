// A stock QPlainTextEdit in a window of its own, the size of the program's
// source box: what the X11 measurement weighs the program's paste against.
#include <QApplication>
#include <QPlainTextEdit>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QPlainTextEdit box;
    box.setWindowTitle(QStringLiteral("stock QPlainTextEdit"));
    box.setLineWrapMode(QPlainTextEdit::NoWrap);
    box.resize(121, 265);
    box.show();
    return QApplication::exec();
}
