#include "WaylandFrame.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QTest>

// Qt's Wayland plugin finds the program's frame among the static plugins by
// the decoration interface's id, and picks it by the key QT_WAYLAND_DECORATION
// names. Both ends are checked here; the frame itself, under weston, by the
// end-to-end test.
class WaylandFrameTest : public QObject {
    Q_OBJECT

private slots:
    void frameIsAStaticDecorationPlugin() {
        QStringList keys;
        for (const QStaticPlugin& plugin : QPluginLoader::staticPlugins()) {
            const QJsonObject metaData = plugin.metaData();
            if (metaData.value(QLatin1String("IID")).toString() ==
                QLatin1String(
                    "org.qt-project.Qt.WaylandClient.QWaylandDecorationFactoryInterface.5.4")) {
                for (const QJsonValue key :
                     metaData.value(QLatin1String("MetaData")).toObject().value("Keys").toArray()) {
                    keys << key.toString();
                }
            }
        }
        QCOMPARE(keys, QStringList{QStringLiteral("ruvodavedor")});
    }

    void decorationChoice_data() {
        QTest::addColumn<QByteArray>("users");
        QTest::addColumn<QByteArray>("chosen");

        QTest::newRow("unset") << QByteArray() << QByteArray("ruvodavedor");
        QTest::newRow("empty") << QByteArray("") << QByteArray("ruvodavedor");
        QTest::newRow("the user's own") << QByteArray("bradient") << QByteArray("bradient");
    }

    void decorationChoice() {
        QFETCH(QByteArray, users);
        QFETCH(QByteArray, chosen);

        if (users.isNull()) {
            qunsetenv("QT_WAYLAND_DECORATION");
        } else {
            qputenv("QT_WAYLAND_DECORATION", users);
        }
        ruvodavedor::preferOwnWaylandFrame();
        QCOMPARE(qgetenv("QT_WAYLAND_DECORATION"), chosen);
    }
};

QTEST_GUILESS_MAIN(WaylandFrameTest)
#include "WaylandFrameTest.moc"
