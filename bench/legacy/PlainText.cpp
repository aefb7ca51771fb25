#include "PlainText.h"

#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <array>
#include <optional>

namespace ruvodavedor {
namespace {

// The character format property that tells a stand-in from the same
// character typed by the user.
constexpr int kOriginalUnitProperty = QTextFormat::UserProperty + 0x5244;

constexpr char16_t kParagraphSeparator = 0x2029;
constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kBeginningOfFrame = 0xFDD0;
constexpr char16_t kEndOfFrame = 0xFDD1;
constexpr char16_t kReplacementCharacter = 0xFFFD;

// The units the document would take for structure rather than text.
constexpr std::array<char16_t, 3> kNeedStandIn = {kParagraphSeparator, kBeginningOfFrame,
                                                  kEndOfFrame};

// What the document shows in place of a unit it cannot hold as text. A
// paragraph separator still shows as a line break.
std::optional<char16_t> standInFor(char16_t unit) {
    switch (unit) {
    case kParagraphSeparator:
        return kLineSeparator;
    case kBeginningOfFrame:
    case kEndOfFrame:
        return kReplacementCharacter;
    default:
        return std::nullopt;
    }
}

bool isStandIn(char16_t unit) {
    return unit == kLineSeparator || unit == kReplacementCharacter;
}

// Typing next to a stand-in inherits its format, so only a stand-in character
// whose tag names a unit it stands for counts as one.
std::optional<char16_t> originalOf(char16_t unit, const QTextCharFormat& format) {
    if (!isStandIn(unit) || !format.hasProperty(kOriginalUnitProperty)) {
        return std::nullopt;
    }
    const auto original = static_cast<char16_t>(format.intProperty(kOriginalUnitProperty));
    if (standInFor(original) != unit) {
        return std::nullopt;
    }
    return original;
}

void restoreStandIns(const QTextDocument& document, QString& text) {
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragmentIt = block.begin(); !fragmentIt.atEnd(); ++fragmentIt) {
            const QTextFragment fragment = fragmentIt.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(kOriginalUnitProperty)) {
                continue;
            }
            const int end = fragment.position() + fragment.length();
            for (int position = fragment.position(); position < end; ++position) {
                QChar& unit = text[position];
                if (const auto original = originalOf(unit.unicode(), format)) {
                    unit = QChar(*original);
                }
            }
        }
    }
}

} // namespace

QString withUnixLineBreaks(QString text) {
    if (text.contains(u'\r')) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    return text;
}

void insertText(QTextCursor& cursor, QStringView text) {
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
    }
    // The document copies what it is given, so the runs between stand-ins can
    // be handed over without a copy of their own.
    const auto insertRun = [&cursor, text](qsizetype from, qsizetype to) {
        if (to > from) {
            // An explicit plain format, so text after a stand-in is not tagged.
            cursor.insertText(QString::fromRawData(text.data() + from, to - from),
                              QTextCharFormat());
        }
    };

    // Where each unit needing a stand-in occurs next; each search runs over
    // the text once in all, so text with none costs three fast scans.
    std::array<qsizetype, kNeedStandIn.size()> next{};
    for (std::size_t k = 0; k < kNeedStandIn.size(); ++k) {
        next[k] = text.indexOf(QChar(kNeedStandIn[k]));
    }
    qsizetype runStart = 0;
    while (true) {
        qsizetype at = -1;
        for (const qsizetype position : next) {
            if (position >= 0 && (at < 0 || position < at)) {
                at = position;
            }
        }
        if (at < 0) {
            break;
        }
        insertRun(runStart, at);
        const char16_t unit = text[at].unicode();
        QTextCharFormat tagged;
        tagged.setProperty(kOriginalUnitProperty, static_cast<int>(unit));
        cursor.insertText(QString(QChar(*standInFor(unit))), tagged);
        runStart = at + 1;
        for (std::size_t k = 0; k < kNeedStandIn.size(); ++k) {
            if (next[k] == at) {
                next[k] = text.indexOf(QChar(kNeedStandIn[k]), at + 1);
            }
        }
    }
    insertRun(runStart, text.size());
}

QString documentText(const QTextDocument& document) {
    // toRawText keeps U+00A0 and U+2028, which toPlainText would rewrite.
    QString text = document.toRawText();
    // Every U+2029 in the buffer ends a block; the user's own ones are stand-ins
    // until the step after this.
    text.replace(QChar(kParagraphSeparator), QChar(u'\n'));
    if (text.contains(QChar(kLineSeparator)) || text.contains(QChar(kReplacementCharacter))) {
        restoreStandIns(document, text);
    }
    return text;
}

} // namespace ruvodavedor
