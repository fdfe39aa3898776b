#pragma once

#include <QString>
#include <QStringView>

namespace kova {

// Texts from a page or from the stored tables are shown as they are, never as markup, and
// never with the direction controls that reorder what is drawn: a right-to-left override
// (U+202E) in a name would show "gpj.exe" as "exe.jpg".

// Whether `text` holds one of the bidirectional embedding, override or isolate controls
// U+202A–U+202E and U+2066–U+2069.
bool HoldsBidiControls(QStringView text);

// `text` without those controls; the text itself (no copy) when it holds none.
QString StripBidiControls(QString text);

// `text` with each HTML character reference replaced, once, by the characters it names:
// named ones ("&amp;", "&lt;", "&nbsp;", "&eacute;" … every name of HTML, written with its
// ";"), decimal ("&#38;") and hexadecimal ("&#x26;") ones. A numeric reference to U+0000, to
// a surrogate or past U+10FFFF gives U+FFFD, and one to 0x80–0x9F the Windows-1252 character
// HTML reads there (&#x80; is "€"). Anything else stays as written: an unknown name, a
// reference without its ";", a lone "&". What a reference gives is not looked at again, so
// "&amp;lt;" reads "&lt;". The text itself (no copy) when it holds no "&".
QString ResolveCharacterReferences(QString text);

// A stored page text as Kova shows, exports and announces it. The page loader writes a
// page back out as markup, so a cell keeps its text with "&", "<" and ">" as references (the
// name "AT&T <5>" is stored as "AT&amp;T &lt;5&gt;"); the stored value stays so, and what
// the user sees is the text it stands for, without direction controls (a reference may name
// one, too).
QString ShownPageText(const QString& stored);

} // namespace kova
