#pragma once

#include <QApplication>

namespace ruvodavedor {

// The program's application object. Running out of memory while handling an
// event never ends the program: the user is told, and the window goes on,
// its boxes as they were before the event that could not be handled.
class Application : public QApplication {
    Q_OBJECT

public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void tellNoMemory();
    bool m_telling = false;
};

} // namespace ruvodavedor
