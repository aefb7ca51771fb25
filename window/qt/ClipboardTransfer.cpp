#include "ClipboardTransfer.h"

#include "Utf8MimeData.h"

#include <QMimeData>

#include <algorithm>
#include <array>
#include <iterator>

namespace ruvodavedor {
namespace {

enum class Encoding { Utf8, Latin1 };

struct TextFormat {
    const char* name;
    Encoding encoding;
};

// Spreadsheets, browsers and GTK programs offer the first; older X11
// programs the second; the third comes without a character set and is taken
// as UTF-8, as the toolkits do; the last is ISO 8859-1 by X11's definition.
constexpr std::array kTextFormats = {
    TextFormat{"text/plain;charset=utf-8", Encoding::Utf8},
    TextFormat{"UTF8_STRING", Encoding::Utf8},
    TextFormat{"text/plain", Encoding::Utf8},
    TextFormat{"STRING", Encoding::Latin1},
};

} // namespace

ClipboardTransfer::~ClipboardTransfer() = default;

int ClipboardTransfer::preferredFormat(const std::vector<std::string>& offered) {
    for (std::size_t format = 0; format < kTextFormats.size(); ++format) {
        if (std::find(offered.begin(), offered.end(), kTextFormats[format].name) != offered.end()) {
            return static_cast<int>(format);
        }
    }
    return -1;
}

const char* ClipboardTransfer::formatName(int format) {
    return kTextFormats.at(static_cast<std::size_t>(format)).name;
}

void ClipboardTransfer::cancel() {
    finish(Outcome::Cancelled);
}

void ClipboardTransfer::addReceived(qint64 bytes) {
    m_received += bytes;
    emit progressed(m_received);
}

void ClipboardTransfer::finish(Outcome outcome) {
    if (m_outcome != Outcome::Pending) {
        return;
    }
    m_outcome = outcome;
    stop();
    emit finished();
}

void ClipboardTransfer::finishWith(int format, const QByteArray& bytes) {
    if (m_outcome != Outcome::Pending) {
        return;
    }
    if (kTextFormats.at(static_cast<std::size_t>(format)).encoding == Encoding::Latin1) {
        m_utf8 = QString::fromLatin1(bytes).toUtf8();
    } else {
        // The one conversion every paste goes through, which keeps a leading
        // U+FEFF and mends malformed bytes.
        QMimeData source;
        source.setData(QString::fromLatin1(kTextFormats[0].name), bytes);
        m_utf8 = Utf8MimeData::utf8Of(source);
    }
    finish(Outcome::Done);
}

} // namespace ruvodavedor
