#include "ClipboardTransfer.h"

#include "Utf8MimeData.h"

#include <QMimeData>

#include <algorithm>
#include <array>
#include <iterator>
#include <new>
#include <utility>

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

// The room the first bytes of a text get; it then grows by half as much
// again as the text holds, so a text of N bytes moves log N times.
constexpr qsizetype kFirstRoom = qsizetype{1} << 20;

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
    m_receivedBytes += bytes;
    emit progressed(m_receivedBytes);
}

char* ClipboardTransfer::room(qsizetype bytes) {
    if (m_outcome != Outcome::Pending) {
        return nullptr;
    }
    const qsizetype kept = m_keptSize;
    if (m_received.capacity() - kept < bytes) {
        // Large blocks grow in place or move by remapping their pages, so
        // only what is added is fresh memory. Where the room ahead cannot be
        // had, just enough may still be.
        try {
            m_received.reserve(kept + std::max({bytes, kept / 2, kFirstRoom}));
        } catch (const std::bad_alloc&) {
            try {
                m_received.reserve(kept + bytes);
            } catch (const std::bad_alloc&) {
                finish(Outcome::NoMemory);
                return nullptr;
            }
        }
    }
    m_received.resize(kept + bytes);
    return m_received.data() + kept;
}

void ClipboardTransfer::keep(qsizetype bytes) {
    m_keptSize += bytes;
    m_received.resize(m_keptSize);
}

void ClipboardTransfer::finishWithKept(int format) {
    m_received.resize(m_keptSize);
    finishWith(format, std::exchange(m_received, QByteArray()));
}

void ClipboardTransfer::finish(Outcome outcome) {
    if (m_outcome != Outcome::Pending) {
        return;
    }
    m_outcome = outcome;
    // A text that did not come whole is of no use to anyone.
    m_received = QByteArray();
    m_keptSize = 0;
    stop();
    emit finished();
}

void ClipboardTransfer::finishWith(int format, QByteArray bytes) {
    if (m_outcome != Outcome::Pending) {
        return;
    }
    try {
        if (kTextFormats.at(static_cast<std::size_t>(format)).encoding == Encoding::Latin1) {
            m_utf8 = QString::fromLatin1(std::exchange(bytes, QByteArray())).toUtf8();
        } else {
            // The one conversion every paste goes through, which keeps a
            // leading U+FEFF and mends malformed bytes; well-formed text
            // comes through uncopied.
            QMimeData source;
            source.setData(QString::fromLatin1(kTextFormats[0].name),
                           std::exchange(bytes, QByteArray()));
            m_utf8 = Utf8MimeData::utf8Of(source);
        }
    } catch (const std::bad_alloc&) {
        finish(Outcome::NoMemory);
        return;
    }
    finish(Outcome::Done);
}

} // namespace ruvodavedor
