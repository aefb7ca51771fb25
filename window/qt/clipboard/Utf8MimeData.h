#pragma once

#include <QByteArray>
#include <QMimeData>

namespace ruvodavedor {

// Plain text handed out by a text box, held as the UTF-8 the box keeps. Every
// reader gets it in the form it asks for, converted only then, and a
// leading U+FEFF stays: Qt's own conversions from UTF-8 would drop it.
class Utf8MimeData : public QMimeData {
    Q_OBJECT

public:
    explicit Utf8MimeData(QByteArray utf8);

    [[nodiscard]] QStringList formats() const override;
    [[nodiscard]] bool hasFormat(const QString& mimeType) const override;

    // The UTF-8 bytes of text offered in source, with a leading U+FEFF where
    // the source has one; a malformed sequence becomes U+FFFD.
    [[nodiscard]] static QByteArray utf8Of(const QMimeData& source);
    [[nodiscard]] static bool offersText(const QMimeData& source);

protected:
    [[nodiscard]] QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QByteArray m_utf8;
};

} // namespace ruvodavedor
