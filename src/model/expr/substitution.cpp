#include "model/expr/substitution.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <ctime>
#include <locale.h>

#include "model/app/bautils.h"
#include "model/app/stepfailures.h"
#include "model/expr/atoi.h"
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

// Thrown where a parameter's value takes the text past its limit.
struct TooLarge {
    QString parameter;
};

// Thrown by the one-pass substitution where a replacement could change which marker a
// backtick starts; the passes in list order then do the work.
struct NotOnePass {};

// The parameters by title, built for each substitution, so a renamed parameter is
// found by its new title at once.
class TitleIndex {
public:
    explicit TitleIndex(const PropList& params)
    {
        QSet<qsizetype> lengths;
        for (qsizetype i = 0; i < params.size(); ++i) {
            const QString& title = params.at(i)->m_strTitle;
            m_params[title].append(i);
            lengths.insert(title.size());
            m_maxLength = std::max(m_maxLength, title.size());
        }
        m_lengths = QList<qsizetype>(lengths.begin(), lengths.end());
        std::sort(m_lengths.begin(), m_lengths.end());
        // Sorted, the titles that begin with a title follow it.
        m_sorted = m_params.keys();
        std::sort(m_sorted.begin(), m_sorted.end());
        m_onePass = m_maxLength <= 256;
        for (const QString& title : std::as_const(m_sorted)) {
            m_onePass = m_onePass && !title.contains(u'`');
            for (qsizetype k = 0; m_onePass && k < title.size(); ++k)
                m_prefixes.insert(title.left(k));
        }
    }

    bool IsTitle(QStringView text) const { return m_params.contains(raw(text)); }
    // The parameters of that title, in list order.
    QList<qsizetype> Params(QStringView title) const { return m_params.value(raw(title)); }
    // The characters that follow `title` in the longer titles that begin with it.
    QString Followers(const QString& title) const
    {
        QString followers;
        auto longer = std::upper_bound(m_sorted.cbegin(), m_sorted.cend(), title);
        for (; longer != m_sorted.cend() && longer->startsWith(title); ++longer) {
            if (!followers.contains(longer->at(title.size())))
                followers += longer->at(title.size());
        }
        return followers;
    }
    // True when a longer title starts with `title` and starts at `at` in `text`: there
    // the marker of P1 is only the beginning of the marker of P10. `followers` are the
    // title's Followers.
    bool LongerAt(QStringView text, qsizetype at, const QString& title, const QString& followers) const
    {
        const qsizetype next = at + title.size();
        if (next >= text.size() || !followers.contains(text.at(next)))
            return false;
        for (const qsizetype length : m_lengths) {
            if (length > title.size() && at + length <= text.size() && IsTitle(text.mid(at, length)))
                return true;
        }
        return false;
    }
    // The longest title that `text` starts with, or an empty view.
    QStringView LongestAtStart(QStringView text) const
    {
        for (auto length = m_lengths.crbegin(); length != m_lengths.crend(); ++length) {
            if (*length <= text.size() && IsTitle(text.left(*length)))
                return text.left(*length);
        }
        return {};
    }
    // True when `text` is the beginning of a longer title.
    bool BeginsLongerTitle(QStringView text) const
    {
        return text.size() < m_maxLength && m_prefixes.contains(raw(text));
    }
    const QList<qsizetype>& Lengths() const { return m_lengths; }
    // The one pass needs titles without backticks, short enough for a set of their
    // beginnings.
    bool AllowsOnePass() const { return m_onePass; }

private:
    static QString raw(QStringView text) { return QString::fromRawData(text.data(), text.size()); }

    QHash<QString, QList<qsizetype>> m_params;
    QSet<QString> m_prefixes;  // every title's shorter beginnings, the empty one too,
                               // when the one pass is allowed
    QStringList m_sorted;
    QList<qsizetype> m_lengths;
    qsizetype m_maxLength = 0;
    bool m_onePass = true;
};

struct Substitution {
    const PropList& params;
    const TitleIndex& titles;
    qsizetype limit;
};

QString valueOf(const CBInfoProp* prop)
{
    QString value = prop->m_strValue;
    return value.replace(u'[', u'\'').replace(u']', u'\'');
}

void append(QString& out, QStringView text, const Substitution& run, const QString& parameter)
{
    if (out.size() + text.size() > run.limit)
        throw TooLarge{parameter};
    out += text;
}

QString expandValue(const QString& value, const Substitution& run, qsizetype from);

// In list order, from `from` on, so a value may name a parameter later in the list, which
// then expands. With `place`, a value (its own markers expanded) enters as what `place`
// makes of it.
void substituteInPasses(QString& text, const Substitution& run, qsizetype from, const ValuePlacer& place)
{
    for (qsizetype i = from; i < run.params.size(); ++i) {
        const CBInfoProp* prop = run.params.at(i);
        const QString key = u'`' + prop->m_strTitle;
        qsizetype at = text.indexOf(key);
        if (at < 0)
            continue;
        QString value = valueOf(prop);
        if (place)
            value = place(expandValue(value, run, i + 1));
        const QString followers = run.titles.Followers(prop->m_strTitle);
        // Copied once, markers replaced on the way: a text of 100,000 markers is not
        // moved for each of them.
        QString out;
        out.reserve(text.size());
        qsizetype done = 0;
        for (; at >= 0; at = text.indexOf(key, at)) {
            const qsizetype next = at + key.size();
            if (!run.titles.LongerAt(text, at + 1, prop->m_strTitle, followers)) {
                append(out, QStringView(text).mid(done, at - done), run, prop->m_strTitle);
                append(out, value, run, prop->m_strTitle);
                done = next;
            }
            at = next;
        }
        append(out, QStringView(text).mid(done), run, prop->m_strTitle);
        text = std::move(out);
    }
}

// The passes in list order in one pass over the text's markers: each marker is its
// longest title, taken by the first parameter of that title from `from` on, and its
// value enters with the markers of later parameters expanded, the same way. The result
// is the passes' own while no replacement can change which title a backtick starts:
// titles hold no backtick, and the text between a backtick and the next one (or a
// value's end) never begins a longer title; otherwise NotOnePass.
class OnePass {
public:
    explicit OnePass(const Substitution& run) : m_run(run) {}

    // `text` with its markers replaced; `value` tells a value's text, whose end may
    // meet the text that follows it.
    QString Expand(const QString& text, qsizetype from, bool value, const ValuePlacer& place = {})
    {
        const QList<Marker> markers = Find(text, from, value, bool(place));
        QHash<qsizetype, QString> placed;
        if (place) {
            // Placed in list order, each parameter whose marker the passes would meet.
            QList<qsizetype> met;
            for (const Marker& marker : markers)
                met += marker.met;
            std::sort(met.begin(), met.end());
            met.erase(std::unique(met.begin(), met.end()), met.end());
            for (const qsizetype i : met)
                placed.insert(i, place(expandValue(valueOf(m_run.params.at(i)), m_run, i + 1)));
        }
        QString out;
        qsizetype done = 0;
        QString title;
        for (const Marker& marker : markers) {
            if (marker.param < 0)
                continue;
            title = m_run.params.at(marker.param)->m_strTitle;
            append(out, QStringView(text).mid(done, marker.at - done), m_run, title);
            append(out, place ? placed.value(marker.param) : Value(marker.param), m_run, title);
            done = marker.at + 1 + title.size();
        }
        append(out, QStringView(text).mid(done), m_run, title);
        return out;
    }

private:
    struct Marker {
        qsizetype at;           // the backtick
        qsizetype param;        // the parameter that replaces it, or -1
        QList<qsizetype> met;   // the parameters whose pass finds its key there
    };

    // With `placing`, each marker's `met` as well.
    QList<Marker> Find(const QString& text, qsizetype from, bool value, bool placing) const
    {
        QList<Marker> markers;
        for (qsizetype at = text.indexOf(u'`'); at >= 0;) {
            const qsizetype next = text.indexOf(u'`', at + 1);
            const QStringView span = QStringView(text).mid(at + 1, (next < 0 ? text.size() : next) - at - 1);
            if ((next >= 0 || value) && m_run.titles.BeginsLongerTitle(span))
                throw NotOnePass{};
            Marker marker{at, -1, {}};
            const QStringView longest = m_run.titles.LongestAtStart(span);
            if (!longest.isEmpty()) {
                for (const qsizetype i : m_run.titles.Params(longest)) {
                    if (i >= from) {
                        marker.param = i;
                        break;
                    }
                }
            }
            for (const qsizetype length : placing ? m_run.titles.Lengths() : QList<qsizetype>()) {
                if (length > span.size() || !m_run.titles.IsTitle(span.left(length)))
                    continue;
                for (const qsizetype i : m_run.titles.Params(span.left(length))) {
                    if (i >= from && (marker.param < 0 || i <= marker.param))
                        marker.met += i;
                }
            }
            markers += marker;
            at = next;
        }
        return markers;
    }

    // Parameter i's value with the markers of the parameters after it expanded.
    const QString& Value(qsizetype i)
    {
        if (const auto found = m_values.constFind(i); found != m_values.cend())
            return *found;
        if (++m_depth > 256)
            throw NotOnePass{};
        QString expanded = Expand(valueOf(m_run.params.at(i)), i + 1, true);
        --m_depth;
        return *m_values.insert(i, std::move(expanded));
    }

    const Substitution& m_run;
    QHash<qsizetype, QString> m_values;
    int m_depth = 0;
};

void substituteParameters(QString& text, const Substitution& run, qsizetype from, const ValuePlacer& place)
{
    if (run.titles.AllowsOnePass()) {
        try {
            text = OnePass(run).Expand(text, from, false, place);
            return;
        } catch (const NotOnePass&) {
        }
    }
    substituteInPasses(text, run, from, place);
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
            if (!text.contains(key))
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

QStringList& refusals()
{
    static QStringList list;
    return list;
}

// Every refusal counts, said or not; the watches compare counts.
struct RefusalCount {
    quint64 count = 0;
    QString last;
};
RefusalCount& refusalCount()
{
    static RefusalCount all;
    return all;
}

// Said once while the reason is kept: a refused text is met again by every place
// that substitutes it.
void refuse(const QString& parameter)
{
    const QString why = QStringLiteral("Parameter <%1> grows the text past %2 more characters; the text is not used")
                            .arg(CapQuoted(parameter))
                            .arg(kMaxGrowth);
    ReportStepFailure(why);
    ++refusalCount().count;
    refusalCount().last = why;
    if (refusals().contains(why))
        return;
    refusals() << why;
    Ui().MessageBox(why, UiServices::Ok, UiServices::NoIcon);
}
}

QStringList TakeRefusedSubstitutions()
{
    return std::exchange(refusals(), QStringList());
}

SubstitutionRefusals::SubstitutionRefusals() : m_before(refusalCount().count) {}

QString SubstitutionRefusals::Reason() const
{
    return refusalCount().count == m_before ? QString() : refusalCount().last;
}

QString DSetParam(const QString& source)
{
    return DSetParamPlacing(source, {}, ParseDateExpr);
}

QString DSetParamPlacing(const QString& source, const ValuePlacer& place,
                         const std::function<QString(const QString&)>& date)
{
    QString text = source;
    const CBInfoSheet* root = g_pMainFrame ? g_pMainFrame->m_pDefSheet : nullptr;
    if (root && text.contains(u'`')) {
        const PropList params = parametersOf(root->m_arProps);
        const TitleIndex titles(params);
        try {
            substituteParameters(text, {params, titles, source.size() + kMaxGrowth}, 0, place);
        } catch (const TooLarge& refused) {
            refuse(refused.parameter);
            return QString();
        }
    }
    substituteRest(text, date);
    return text;
}
