// A page layout filled with parts as the page builder fills it, the first part large
// enough to be held as its text: the layout, then the parts, split at NUL bytes.
#include "fuzzsetup.h"

#include <QByteArray>
#include <QList>
#include <cstdio>
#include <cstdlib>

#include "output/htmledit.h"

namespace {

// Rows ahead of the first part's own text make it a held part whatever that text is.
QByteArray Padding()
{
    QByteArray rows = "<TABLE id=ZorvekGrid>";
    for (int row = 0; rows.size() < 64 * 1024; ++row)
        rows += "<TR><TD class=sh0>" + QByteArray::number(row) + " &amp;</TD><TD>x</TD></TR>\n";
    return rows + "</TABLE>";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QByteArray padding = Padding();
    const QList<QByteArray> pieces = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    const QString layout = QString::fromUtf8(pieces.value(0));
    QList<QString> parts{QString::fromUtf8(padding + pieces.value(1))};
    for (qsizetype i = 2; i < pieces.size() && i < 5; ++i)
        parts << QString::fromUtf8(pieces.at(i));
    parts << parts.first();

    // As the page builder places a page's parts and writes the page.
    CHTMLEdit edit;
    edit.SetDocumentHTML(layout);
    bool placed = false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (edit.PlaceHTML(QStringLiteral("ZorvekSheet%1").arg(i), parts.at(i)) == 0) {
            if (placed)
                edit.AppendToPage(parts.at(i));
            else
                edit.ReadPageWithPart(layout, parts.at(i));
        }
        placed = true;
    }
    const QByteArray held = edit.GetDocumentUtf8();
    // A held part writes what its nodes write: looking into the page makes every part
    // nodes, which must write the same bytes.
    QList<CHtmlEditor::cHtmlElement> all;
    edit.GetTagElements(QStringLiteral("BODY"), all);
    if (edit.GetDocumentUtf8() != held) {
        std::fprintf(stderr, "held parts write:\n%s\nnodes write:\n%s\n", held.right(300).constData(),
                     edit.GetDocumentUtf8().right(300).constData());
        std::abort();
    }
    edit.PlaceHTML(QStringLiteral("ZorvekGrid"), std::nullopt);
    edit.GetStyleSheet().SetOrAddRuleProperties({{QStringLiteral(".sh0"), CHtmlEditor::Font, QStringLiteral("bold")}});
    const QByteArray page = edit.GetDocumentUtf8();

    // The mail step's reading of the page written.
    CHTMLEdit mail;
    mail.SetDocumentHTML(QString::fromUtf8(page));
    QList<CHtmlEditor::cHtmlElement> pictures;
    mail.GetTagElements(QStringLiteral("IMG"), pictures);
    return 0;
}
