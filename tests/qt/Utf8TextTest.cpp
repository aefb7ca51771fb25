// The Latin-1 form handed to X11 readers that ask for nothing else, against
// Qt's own conversion of the same text, whole and in parts cut between
// characters, as a long text goes out.
#include "Utf8Text.h"

#include <QRandomGenerator>
#include <QString>
#include <QTest>

#include <string>
#include <string_view>

using namespace ruvodavedor;

namespace {

std::string latin1Of(std::string_view utf8) {
    std::string out(utf8.size(), '\0');
    out.resize(toLatin1(utf8, out.data()));
    return out;
}

std::string qtLatin1Of(std::string_view utf8) {
    const QByteArray latin1 =
        QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).toLatin1();
    return {latin1.constData(), static_cast<std::size_t>(latin1.size())};
}

// Characters of every length, in and outside Latin-1, U+0000 among them.
const char32_t kCharacters[] = {U'a',   U'\0',  U'\t',   U'\r',   0x7F,    0x80,   0xA0,
                                0xE9,   0xFF,   0x100,   0x7FF,   0x800,   0x20AC, 0xFEFF,
                                0xFFFD, 0xFFFF, 0x10000, 0x1F600, 0x10FFFF};

} // namespace

class Utf8TextTest : public QObject {
    Q_OBJECT

private slots:
    void latin1AsQtHasIt_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("ASCII and U+0000") << QByteArray("a\0b\tc\r\n", 7);
        QTest::newRow("Latin-1 letters") << QByteArray("caf\xc3\xa9 \xc3\xbf \xc2\xa0");
        QTest::newRow("just past Latin-1") << QByteArray("\xc4\x80");
        QTest::newRow("three bytes") << QByteArray("\xe2\x82\xac\xef\xbb\xbfx");
        QTest::newRow("outside the BMP") << QByteArray("\xf0\x9f\x98\x80!");
        QTest::newRow("mixed") << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\t\xc3\xbc");
    }

    void latin1AsQtHasIt() {
        QFETCH(QByteArray, utf8);
        const std::string_view bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
        const std::string want = qtLatin1Of(bytes);
        QCOMPARE(latin1Of(bytes), want);
        QCOMPARE(latin1Size(bytes), want.size());
    }

    // Random texts, converted whole and in random parts that end between
    // characters: every way matches Qt's.
    void latin1InParts() {
        QRandomGenerator random(7);
        for (int round = 0; round < 200; ++round) {
            QString text;
            const int length = static_cast<int>(random.bounded(1, 300));
            for (int i = 0; i < length; ++i) {
                const char32_t c = kCharacters[random.bounded(int(std::size(kCharacters)))];
                text += QString::fromUcs4(&c, 1);
            }
            const QByteArray utf8 = text.toUtf8();
            const std::string_view bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
            const std::string want = qtLatin1Of(bytes);
            QCOMPARE(latin1Size(bytes), want.size());
            std::string parts;
            std::size_t at = 0;
            while (at < bytes.size()) {
                const std::size_t end =
                    characterStart(bytes, std::min(bytes.size(), at + 1 + random.bounded(9U)));
                const std::size_t next = end > at ? end : characterEnd(bytes, at + 1);
                parts += latin1Of(bytes.substr(at, next - at));
                at = next;
            }
            QCOMPARE(parts, want);
        }
    }
};

QTEST_APPLESS_MAIN(Utf8TextTest)
#include "Utf8TextTest.moc"
