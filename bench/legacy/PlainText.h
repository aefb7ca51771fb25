#pragma once

#include <QString>
#include <QStringView>

class QTextCursor;
class QTextDocument;

namespace ruvodavedor {

// QTextDocument keeps its text in a buffer where U+2029 ends a paragraph and
// U+FDD0/U+FDD1 mark frames, and its plain-text conversions also rewrite
// U+00A0 and U+2028. These helpers move text in and out of a document with
// every code unit intact: the few units the document would take for structure
// are stored as a stand-in character tagged with the original unit. Line
// breaks are the one thing normalised: CR LF and lone CR become LF.

// Returns text with CR LF and lone CR turned into LF; text without CR comes
// back as it is, without a copy.
QString withUnixLineBreaks(QString text);

// Inserts text at the cursor (replacing its selection). Text must already have
// Unix line breaks; each LF starts a new block. Positions in the document then
// match indexes into text one to one.
void insertText(QTextCursor& cursor, QStringView text);

// The document's text, blocks joined with LF and stand-ins turned back into
// their originals. Indexes into it match document positions one to one.
QString documentText(const QTextDocument& document);

} // namespace ruvodavedor
