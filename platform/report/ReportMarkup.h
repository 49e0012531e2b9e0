#pragma once
// The simple markup of report texts: <b>…</b> (and <strong>), <i>/<em>, <u>, <br>, and
// the entities &amp; &lt; &gt; &quot; &apos; &nbsp; &#N; &#xN;.
//
// Any other tag is dropped without effect, so texts written for richer markup print
// their words and nothing else; a '<' that does not open a well-formed tag, and an
// unknown entity, are plain text. Tags never fetch anything (no images, no links).
#include <QString>
#include <vector>

namespace zafiro::report {

struct TTextRun {
    QString Text;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};

// The text as runs of one style each, in order; adjacent runs of the same style are
// merged. <br> becomes a line feed.
std::vector<TTextRun> ParseMarkup(const QString& pStText);
// The text without markup (entities decoded).
QString StripMarkup(const QString& pStText);

} // namespace zafiro::report
