#include "model/expr/substitution.h"

#include <QHash>
#include <algorithm>
#include <ctime>
#include <locale.h>

#include "model/app/bautils.h"
#include "model/app/stepfailures.h"
#include "model/expr/atoi.h"
#include "model/expr/paramexpansion.h"
#include "model/props/binfoprop.h"
#include "model/objects/binfosheet.h"
#include "model/document/mainframe.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"

namespace {
const QString kDefaultFormat = QStringLiteral("'%Y%m%d'");

std::function<QDateTime()>& dateClock()
{
    static std::function<QDateTime()> current;
    return current;
}

QDateTime now()
{
    return dateClock() ? dateClock()() : QDateTime::currentDateTime();
}

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return locale;
}

// strftime in the "C" locale, so day and month names do not follow the user's.
QString formatDateTime(const QString& format, const QDate& date, const QTime& time)
{
    std::tm tm{};
    tm.tm_year = date.year() - 1900;
    tm.tm_mon = date.month() - 1;
    tm.tm_mday = date.day();
    tm.tm_hour = time.hour();
    tm.tm_min = time.minute();
    tm.tm_sec = time.second();
    tm.tm_wday = date.dayOfWeek() % 7;
    tm.tm_yday = date.dayOfYear() - 1;
    tm.tm_isdst = -1;

    const QByteArray pattern = format.toUtf8();
    // strftime gives 0 both for an empty result and for a buffer that is too small.
    for (size_t size = 256 + size_t(pattern.size()) * 4; size <= (1u << 20); size *= 2) {
        QByteArray out(qsizetype(size), '\0');
        const size_t n = strftime_l(out.data(), size, pattern.constData(), &tm, cLocale());
        if (n)
            return QString::fromUtf8(out.constData(), qsizetype(n));
    }
    return QString();
}

// Sunday = 1 ... Saturday = 7.
int weekdayFromSunday(const QDate& date)
{
    return date.dayOfWeek() % 7 + 1;
}

// The visible, titled parameters of `props`, in list order.
PropList parametersOf(const PropList& props)
{
    PropList params;
    for (CBInfoProp* prop : props)
        if (prop->IsVisible() && !prop->m_strTitle.isEmpty())
            params.append(prop);
    return params;
}

// What parameter values may add to a text: past it the text is refused, so a value that
// names others which name others again cannot grow without end.
constexpr qsizetype kMaxGrowth = qsizetype(16) << 20;

// The parameters of one substitution: their titles, and the values that enter.
struct Substitution {
    const ParameterTitles& titles;
    const QStringList& values;
    qsizetype limit;
};

QString valueOf(const CBInfoProp* prop)
{
    QString value = prop->m_strValue;
    return value.replace(u'[', u'\'').replace(u']', u'\'');
}

QString expandValue(const QString& value, const Substitution& run, qsizetype from);

// From `from` on; with `place`, a value (its own markers expanded) enters as what
// `place` makes of it.
void substituteParameters(QString& text, const Substitution& run, qsizetype from, const ValuePlacer& place)
{
    std::function<QString(qsizetype)> placed;
    if (place)
        placed = [&](qsizetype i) { return place(expandValue(run.values.at(i), run, i + 1)); };
    text = ExpandMarkers(text, run.titles, from, run.values, run.limit, placed);
}

// The messages of one substitution, each shown once with its count: a text may hold
// thousands of the same faulty marker.
class RepeatedMessages {
public:
    void Add(const QString& text)
    {
        int& count = m_counts[text];
        if (count++ == 0)
            m_order << text;
    }
    void Show() const
    {
        for (const QString& text : m_order) {
            const int count = m_counts.value(text);
            Ui().MessageBox(count > 1 ? text + QStringLiteral(" (%1 times)").arg(count) : text,
                            UiServices::Ok, UiServices::NoIcon);
        }
    }

private:
    QHash<QString, int> m_counts;
    QStringList m_order;
};

RepeatedMessages* collected = nullptr;

void report(const QString& text)
{
    if (collected)
        collected->Add(text);
    else
        Ui().MessageBox(text, UiServices::Ok, UiServices::NoIcon);
}

// One pass: a marker is replaced by its date, and what a date brings is not read
// again; `date` makes a marker's text of its expression. An opening without a close is
// marked "~-date(" and named in a message.
void substituteDates(QString& text, const std::function<QString(const QString&)>& date)
{
    static const QString opening = QStringLiteral("~date(");
    static const QString closing = QStringLiteral(")~");
    text.replace(QStringLiteral("~дата("), opening);
    qsizetype p = text.indexOf(opening);
    if (p < 0)
        return;
    RepeatedMessages messages;
    collected = &messages;
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    bool closesAhead = true;  // false once no close follows
    for (; p >= 0; p = text.indexOf(opening, done)) {
        const qsizetype inside = p + opening.size();
        const qsizetype close = closesAhead ? text.indexOf(closing, inside) : -1;
        out += QStringView(text).mid(done, p - done);
        if (close >= 0) {
            out += date(text.mid(inside, close - inside));
            done = close + closing.size();
            continue;
        }
        closesAhead = false;
        qsizetype n = text.indexOf(u'~', inside);
        n = n < 0 ? 2 : n - inside;
        report(QStringLiteral("Ошибочный параметр <%1>").arg(CapQuoted(text.mid(p, n + 8))));
        out += QStringLiteral("~-");
        done = p + 1;
    }
    out += QStringView(text).mid(done);
    text = std::move(out);
    collected = nullptr;
    messages.Show();
}
}

void SetDateExprClock(std::function<QDateTime()> clockFn)
{
    dateClock() = std::move(clockFn);
}

QString ParseDateExpr(const QString& expression)
{
    const QDateTime current = now();
    const QDate today = current.date();
    if (expression.isEmpty())
        return formatDateTime(kDefaultFormat, today, current.time());

    QString expr = expression;
    QString format = kDefaultFormat;
    if (const qsizetype f = expr.indexOf(QLatin1String("f=")); f >= 0) {
        qsizetype end = expr.indexOf(u';', f + 2);
        if (end < 0)
            end = expr.size();
        const QString given = expr.mid(f + 2, end - f - 2);
        if (!given.isEmpty())
            format = given;
        expr.remove(f, end - f);
    }
    expr.remove(u' ');
    expr.replace(u'н', u'w').replace(u'г', u'y').replace(u'м', u'm').replace(u'д', u'd');

    bool valid = true;
    QDate date;
    QTime time(0, 0);
    QString lastRead;
    if (expr.startsWith(u'w')) {
        const QChar sign = expr.size() > 1 ? expr[1] : QChar();
        // A week shift needs its direction; without one the expression means nothing.
        valid = sign == u'-' || sign == u'+';
        if (valid) {
            const QString countText = expr.mid(2);
            qint64 count = CAtoi(countText);
            if (count == 0)
                count = 1;
            qint64 shift = (sign == u'-' ? -7 : 7) * count;
            const qsizetype comma = countText.indexOf(u',');
            const qint64 weekday = CAtoi(comma >= 0 ? QStringView(countText).mid(comma + 1)
                                                    : QStringView(countText));
            if (weekday != 0)
                shift += weekday - weekdayFromSunday(today) + 1;
            date = today.addDays(shift);
            time = current.time();
            valid = date.isValid() && date.year() >= 1 && date.year() <= 9999;
        }
    } else {
        const qint64 todays[3] = {today.year(), today.month(), today.day()};
        qint64 parts[3] = {0, 0, 0};
        // One sign serves every part; 0 until a part sets it, so a relative part
        // without any sign keeps today's value.
        int sign = 0;
        for (int i = 0; i < 3; ++i) {
            const qsizetype at = expr.indexOf(QChar(u"ymd"[i]));
            if (at < 0)
                continue;
            const QString t = expr.mid(at + 1);
            lastRead = t;
            if (t.startsWith(u'-'))
                sign = -1;
            else if (t.startsWith(u'+'))
                sign = 1;
            else
                parts[i] = CAtoi(t);
            if (parts[i] == 0) {
                qint64 count = CAtoi(QStringView(t).mid(std::min<qsizetype>(1, t.size())));
                if (count == 0)
                    count = 1;
                parts[i] = todays[i] + sign * count;
            }
        }
        for (int i = 0; i < 3; ++i)
            if (parts[i] == 0)
                parts[i] = todays[i];
        valid = parts[0] >= 1 && parts[0] <= 9999 && parts[1] >= 1 && parts[1] <= 12
                && parts[2] >= 1 && parts[2] <= 31;
        if (valid) {
            date = QDate(int(parts[0]), int(parts[1]), int(parts[2]));
            valid = date.isValid();
        }
    }

    const QString result = valid ? formatDateTime(format, date, time)
                                 : QStringLiteral("Invalid DateTime");
    if (result.contains(QLatin1String("Invalid"))) {
        report(QStringLiteral("%1 = <%2>; <%3>; <%4>; %5-%6-%7")
                   .arg(result, CapQuoted(expr), CapQuoted(format), CapQuoted(lastRead),
                        QString::number(valid ? date.year() : -1),
                        QString::number(valid ? date.month() : -1),
                        QString::number(valid ? date.day() : -1)));
    }
    return result;
}

namespace {
// The steps after the parameters: dates, the folder, options and the fixed date markers.
void substituteRest(QString& text, const std::function<QString(const QString&)>& date)
{
    if (text.contains(u'~')) {
        substituteDates(text, date);
        text.replace(QLatin1String("~Dir~"), theApp.m_strAppDir);
        for (const CBInfoProp* option : theApp.m_arOptions) {
            const QString key = u'~' + option->m_strName + u'~';
            // Where the user trusts documents is none of a document's business.
            if (option->m_strName == QLatin1String("TrustedFolders") || !text.contains(key))
                continue;
            const QString value = GetPropS(option->m_strName, nullptr);
            if (!value.isEmpty())
                text.replace(key, value);
        }
    }

    for (const QString& marker : {QStringLiteral("#Дата#"), QStringLiteral("#Период_начало#"),
                                  QStringLiteral("#Период_конец#")}) {
        if (text.contains(marker))
            text.replace(marker, ParseDateExpr(QString()));
    }
}

QString expandValue(const QString& value, const Substitution& run, qsizetype from)
{
    QString text = value;
    if (text.contains(u'`'))
        substituteParameters(text, run, from, {});
    substituteRest(text, ParseDateExpr);
    return text;
}

}

QString DSetParam(const QString& source)
{
    return DSetParamPlacing(source, {}, ParseDateExpr);
}

QString DSetParamPlacing(const QString& source, const ValuePlacer& place,
                         const std::function<QString(const QString&)>& date)
{
    const SubstitutedText substituted = SubstituteText(source, place, date);
    if (!substituted.refused.isEmpty())
        ReportRefusedText(substituted.refused);
    return substituted.text;
}

SubstitutedText SubstituteText(const QString& source, const ValuePlacer& place,
                               const std::function<QString(const QString&)>& date)
{
    QString text = source;
    const CBInfoSheet* root = g_pMainFrame ? g_pMainFrame->m_pDefSheet : nullptr;
    if (root && text.contains(u'`')) {
        const PropList params = parametersOf(root->m_arProps);
        QStringList titles;
        QStringList values;
        for (const CBInfoProp* prop : params) {
            titles << prop->m_strTitle;
            values << valueOf(prop);
        }
        const ParameterTitles index(titles);
        try {
            substituteParameters(text, {index, values, source.size() + kMaxGrowth}, 0, place);
        } catch (const MarkersTooLarge& refused) {
            return {QString(), QStringLiteral("Parameter <%1> grows the text past %2 more characters; the text is "
                                              "not used")
                                   .arg(CapQuoted(params.at(refused.param)->m_strTitle))
                                   .arg(kMaxGrowth)};
        }
    }
    substituteRest(text, date);
    return {text, QString()};
}
