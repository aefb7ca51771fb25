/*
 * Holds a box's UTF-8 text and serves it under two formats, the charset one first, converting only
 * when a reader asks for a QString. utf8Of goes the other way for any QMimeData: an instance of
 * this class gives its bytes back, then the raw bytes of the charset format are tried, and only
 * then the toolkit's QString text.
 */
#include "Utf8MimeData.h"

#include "Utf8Text.h"

#include <QString>

#include <string_view>

namespace ruvodavedor {
namespace {

const QString& plainText() {
    static const QString format = QStringLiteral("text/plain");
    return format;
}

// X11 and Wayland programs offer this beside "text/plain"; Qt hands its
// bytes over unconverted, where "text/plain" comes through a QString.
const QString& plainUtf8() {
    static const QString format = QStringLiteral("text/plain;charset=utf-8");
    return format;
}

std::string_view view(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

} // namespace

Utf8MimeData::Utf8MimeData(QByteArray utf8)
    : m_utf8(std::move(utf8)) {}

QStringList Utf8MimeData::formats() const {
    return {plainUtf8(), plainText()};
}

bool Utf8MimeData::hasFormat(const QString& mimeType) const {
    return mimeType == plainUtf8() || mimeType == plainText();
}

QVariant Utf8MimeData::retrieveData(const QString& mimeType, QMetaType type) const {
    if (!hasFormat(mimeType)) {
        return {};
    }
    // A QString request gets a fresh conversion; any other type gets the stored bytes unchanged.
    if (type.id() == QMetaType::QString) {
        return toQString(view(m_utf8));
    }
    return m_utf8;
}

bool Utf8MimeData::offersText(const QMimeData& source) {
    return source.hasFormat(plainUtf8()) || source.hasFormat(plainText());
}

QByteArray Utf8MimeData::utf8Of(const QMimeData& source) {
    // The program's own copies skip every conversion.
    if (const auto* ours = qobject_cast<const Utf8MimeData*>(&source)) {
        return ours->m_utf8;
    }
    if (source.hasFormat(plainUtf8())) {
        QByteArray bytes = source.data(plainUtf8());
        // Well-formed bytes come back as they arrived; others are rebuilt by a round trip through
        // UTF-16.
        if (isUtf8(view(bytes))) {
            return bytes;
        }
        const std::u16string text = toUtf16(view(bytes));
        return toUtf8(text);
    }
    // Without the charset format, the QString's UTF-16 units are reinterpreted as char16_t, which
    // has the same size.
    const QString text = source.text();
    return toUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                      static_cast<std::size_t>(text.size())));
}

} // namespace ruvodavedor
