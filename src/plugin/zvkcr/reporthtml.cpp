/*
 * Turns laid-out report parts into one HTML fragment: ReportHtml wraps all parts in a DIV, and
 * appendPart writes each part as an optional heading and paragraph followed by a bordered table.
 * Every text passes through escapedText. Cells pass through cellHtml, which takes its text from
 * ReportCellText, so the HTML shows the same cell texts as the other outputs.
 */
#include "reportwriters.h"

namespace {

QString escapedText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // Walks UTF-16 code units. The four markup characters become named entities, ASCII is copied,
    // and anything else becomes a decimal reference. A surrogate pair becomes one reference to its
    // code point (U+1F600 gives "&#128512;"), and a lone surrogate is left out.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        switch (c) {
        // Each continue moves on to the next character and skips the checks below.
        case '&': out += QLatin1String("&amp;"); continue;
        case '<': out += QLatin1String("&lt;"); continue;
        case '>': out += QLatin1String("&gt;"); continue;
        case '"': out += QLatin1String("&quot;"); continue;
        }
        if (c < 0x80) {
            out += QChar(c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += QStringLiteral("&#%1;").arg(QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            ++i;
        } else if (!QChar::isSurrogate(c)) {
            out += QStringLiteral("&#%1;").arg(int(c));
        }
    }
    return out;
}

QString cellHtml(const QVariant& value, int decimals, bool bold)
{
    // Numbers are right-aligned. Footers pass bold, but an empty cell stays unbolded so no empty
    // tags are written.
    const bool number = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Int ||
                        value.typeId() == QMetaType::LongLong;
    QString text = escapedText(ReportCellText(value, decimals));
    if (bold && !text.isEmpty())
        text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
    return (number ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>")) + text +
           QStringLiteral("</td>");
}

void appendPart(const ReportLayout& part, QString* out)
{
    if (!part.title.isEmpty())
        *out += QStringLiteral("<h3>") + escapedText(part.title) + QStringLiteral("</h3>\n");
    if (!part.pageHeader.isEmpty())
        *out += QStringLiteral("<p>") + escapedText(part.pageHeader) + QStringLiteral("</p>\n");
    *out += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n<tr>");
    for (const QString& header : part.headers)
        *out += QStringLiteral("<th>") + escapedText(header) + QStringLiteral("</th>");
    *out += QStringLiteral("</tr>\n");
    // Group headers and separate label rows span every column, and at least one column when the
    // part has no headers.
    const int width = int(part.headers.size());
    for (const ReportLine& line : part.lines) {
        if (line.kind == ReportLine::GroupHeader) {
            *out += QStringLiteral("<tr><td colspan=\"%1\"><b>%2</b></td></tr>\n")
                        .arg(qMax(1, width))
                        .arg(escapedText(line.label));
            continue;
        }
        const bool footer = line.kind != ReportLine::Detail;
        // A footer's label takes the first cell, or a row of its own when that column is summed.
        if (footer && !line.cells.isEmpty() && line.cells[0].isValid())
            *out += QStringLiteral("<tr><td colspan=\"%1\"><b>%2</b></td></tr>\n")
                        .arg(qMax(1, width))
                        .arg(escapedText(line.label));
        *out += QStringLiteral("<tr>");
        // A footer whose first cell is invalid puts its label in that cell. Every other cell takes
        // its column's decimals, or -1 when the part lists none for that column.
        for (int c = 0; c < line.cells.size(); ++c) {
            if (footer && c == 0 && !line.cells[0].isValid())
                *out += QStringLiteral("<td><b>") + escapedText(line.label) + QStringLiteral("</b></td>");
            else
                *out += cellHtml(line.cells[c], part.decimals.value(c, -1), footer);
        }
        *out += QStringLiteral("</tr>\n");
    }
    *out += QStringLiteral("</table>\n");
}

}  // namespace

QString ReportHtml(const QList<ReportLayout>& parts)
{
    QString out = QStringLiteral("<div class=\"ZorvekReport\">\n");
    for (const ReportLayout& part : parts)
        appendPart(part, &out);
    out += QStringLiteral("</div>\n");
    return out;
}
