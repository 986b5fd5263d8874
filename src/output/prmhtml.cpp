/*
 * Renders a parameter as a one-row table whose id carries the parameter's position in
 * theApp.m_arPrms. The first cell shows the title, or the name when the title is empty. The second
 * cell shows the value from "PrmVal". Each cell gets the font from "pF" and its own color, from
 * "pBC1" or "pBC2", as a plain background or, when "pGC" is nonzero, a gradient to white. For a
 * reference property, the value comes from the bound property that m_dwCombo points at. When that
 * bound property has a default, its filter is added in shortened form after " :: ".
 */
#include "model/objects/binfoprm.h"
#include "model/app/zorvekapp.h"
#include "model/expr/formatting.h"

namespace {
// A member-list filter "[Time].[2008].[Q1],[Time].[2008].[Q2]" shows as "[Q1], [Q2]".
QString ShortFilter(const QString& filter)
{
    // A filter with no ']', or with ']' only at its first character, is returned unchanged.
    if (filter.indexOf(u']') <= 0)
        return filter;
    QString shown;
    QString rest = filter;
    while (!rest.isEmpty()) {
        const qsizetype comma = rest.indexOf(u',');
        QString item = comma < 0 ? rest : rest.left(comma);
        rest = comma < 0 ? QString() : rest.mid(comma + 1);
        // The separator is added before the item is cut. Cutting "[Time].[2008].[Q1], " at its
        // last '[' therefore keeps "[Q1], ", while the last item "[Time].[2008].[Q2]" becomes
        // "[Q2]".
        if (!rest.isEmpty())
            item += QStringLiteral(", ");
        const qsizetype bracket = item.lastIndexOf(u'[');
        // An item whose only '[' is its first character, or that has none, is kept whole.
        shown += bracket > 0 ? item.mid(bracket) : item;
    }
    return shown;
}

// The font text goes first, then either a gradient filter from the color to #ffffff or a
// background color.
QString CellStyle(const QString& font, const QString& color, bool gradient)
{
    const QString hex = ColorToHex(ParseColor(color));
    if (gradient)
        return QStringLiteral("style='") + font +
            QStringLiteral(" FILTER: progid:DXImageTransform.Microsoft.Gradient(gradientType=1,"
                           "startColorStr=#") +
            hex + QStringLiteral(",endColorStr=#ffffff)'");
    return QStringLiteral("style='") + font + QStringLiteral(" background-color:") + hex + u'\'';
}
}

// Only a border property that was read or edited as 0 turns the border off; a fresh
// property still holds -1. Names and values are escaped: they may come from a database
// through a bound member list, and the page is later read by the mail step.
void CBInfoPrm::MakeHTML(QString* out) const
{
    qsizetype index = theApp.m_arPrms.indexOf(this);
    // A parameter not found in the array gets the next free position as its id number.
    if (index < 0)
        index = theApp.m_arPrms.size();

    const CBInfoProp* border = FindPropByName(QStringLiteral("pTB"), &m_arProps);
    const QString borderAttributes = border && border->m_nValue == 0
        ? QStringLiteral("border=0 cellspacing=0 cellpadding=5 ")
        : QStringLiteral("border=1");

    const QString font = FontToCss(ParseFont(GetPropS(QStringLiteral("pF"), &m_arProps)));
    const CBInfoProp* gradientProp = FindPropByName(QStringLiteral("pGC"), &m_arProps);
    const bool gradient = gradientProp && gradientProp->m_nValue != 0;

    const QString title = GetPropS(QStringLiteral("Tit"), &m_arProps);
    const QString name = title.isEmpty() ? GetPropS(QStringLiteral("Name"), &m_arProps) : title;

    QString value;
    if (const CBInfoProp* prop = FindPropByName(QStringLiteral("PrmVal"), &m_arProps)) {
        value = prop->m_strValue;
        // The combo field is read as the bound property only when the property's kind is a
        // reference and the field is nonzero.
        const auto* bound = reinterpret_cast<const CBInfoProp*>(prop->m_dwCombo);
        if (prop->m_nKind == KIND_REFERENCE && bound) {
            value = bound->m_strValue;
            if (!bound->m_strDefault.isEmpty())
                value += QStringLiteral(" :: ") + ShortFilter(bound->m_strDefault);
        }
    }

    *out += QStringLiteral("<TABLE id=ZorvekParam") + QString::number(index) + u' ' +
        borderAttributes + QStringLiteral(">\n<TR><TD ") +
        CellStyle(font, GetPropS(QStringLiteral("pBC1"), &m_arProps), gradient) + u'>' +
        name.toHtmlEscaped() + QStringLiteral("</TD><TD ") +
        CellStyle(font, GetPropS(QStringLiteral("pBC2"), &m_arProps), gradient) + u'>' +
        value.toHtmlEscaped() + QStringLiteral("</TD></TR></TABLE>\n");
}
