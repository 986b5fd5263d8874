#pragma once
// How the editable HTML document reads text and writes it back (see htmledit.h), for
// the document and for the parts it holds as text.

#include <libxml/HTMLparser.h>

#include <QByteArray>

namespace HtmlText {

// The text arrives decoded, so a META charset in it must not re-decode it; the
// parser recovers from anything, says nothing and never fetches. Texts over ten
// million characters are kept whole, not cut there.
inline constexpr int kParseOptions = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING
                                     | HTML_PARSE_NONET | HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC
                                     | XML_PARSE_HUGE;

inline const xmlChar* X(const char* text)
{
    return reinterpret_cast<const xmlChar*>(text);
}

inline const char* C(const xmlChar* text)
{
    return reinterpret_cast<const char*>(text);
}

// Appends `text` as the document's text writes it: '&', '<' and '>' escaped in text,
// '&' and '"' in attribute values, U+00A0 as "&nbsp;".
void AppendEscaped(QByteArray& out, const xmlChar* text, bool attribute);
// The same for the first `length` bytes of `text`.
void AppendEscaped(QByteArray& out, const xmlChar* text, qsizetype length, bool attribute);

// Makes `context` name its tree's names and short texts in `dict` (when given), so the
// nodes it reads may move into the document that owns that dictionary.
void ShareDictionary(htmlParserCtxtPtr context, xmlDict* dict);

} // namespace HtmlText
