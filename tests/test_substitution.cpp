#include <QDateTime>
#include <QRegularExpression>
#include <cstring>
#include <optional>
#include <gtest/gtest.h>
#include <random>

#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/document/mainframe.h"
#include "model/expr/substitution.h"
#include "model/app/stepfailures.h"
#include "model/app/zorvekapp.h"
#include "support/appfixture.h"
#include "support/qtprint.h"

namespace {
const QDate kWednesday(2024, 5, 15);

class SubstitutionTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        setToday(kWednesday);
    }
    void TearDown() override
    {
        SetDateExprClock({});
        qDeleteAll(params);
        AppFixture::TearDown();
    }
    void setToday(const QDate& day)
    {
        SetDateExprClock([day] { return QDateTime(day, QTime(13, 45, 30)); });
    }
    // The root sheet's list holds each parameter's value property, titled by its name.
    void addParam(const QString& name, const QString& value, bool visible = true)
    {
        if (!frame.m_pDefSheet) {
            frame.m_pDefSheet = new CBInfoSheet(2);
            frame.m_pDefSheet->m_arProps.clear();
        }
        auto* prm = new CBInfoPrm(5);
        prm->m_propName.m_strValue = name;
        prm->m_propValue.m_strTitle = name;
        prm->m_propValue.m_strValue = value;
        if (!visible)
            prm->m_propValue.m_nFlags &= ~PROP_VISIBLE;
        params.append(prm);
        frame.m_pDefSheet->m_arProps.append(&prm->m_propValue);
    }

    CMainFrame frame;
    QList<CBInfoPrm*> params;
};

struct DateCase {
    QDate today;
    const char* expression;
    const char* expected;
};

TEST_F(SubstitutionTest, DateExpressions)
{
    const QDate sunday(2024, 5, 12);
    const QDate firstOfMay(2024, 5, 1);
    const QDate january(2024, 1, 10);
    const DateCase cases[] = {
        {kWednesday, "w-1", "'20240506'"},
        {kWednesday, "w-1,5", "'20240510'"},
        {kWednesday, "w-1,0", "'20240508'"},
        {kWednesday, "w+0,1", "'20240520'"},
        {kWednesday, "w-2", "'20240430'"},
        {kWednesday, "y-1", "'20230515'"},
        {kWednesday, "m1d1", "'20240101'"},
        {kWednesday, "m-1d1", "'20240401'"},
        {kWednesday, "f=%d.%m.%Y;d-1", "14.05.2024"},
        {sunday, "w-1", "'20240506'"},
        {kWednesday, "", "'20240515'"},
        {kWednesday, "w+1,7", "'20240526'"},
        // the day part reuses the year's sign with count 1
        {kWednesday, "y-1d", "'20230514'"},
        // "w" counts only as the first character
        {kWednesday, "y-1w-1", "'20230515'"},
        {kWednesday, "f=%d.%m.%Y;w-1", "15.05.2024"},
        {kWednesday, "w-1;f=%d.%m.%Y", "06.05.2024"},
        {kWednesday, "f=;d-1", "'20240514'"},
        {kWednesday, "f=%d %m;d-1", "14 05"},
        {kWednesday, " m - 1 d 1 ", "'20240401'"},
        {kWednesday, "г-1", "'20230515'"},
        {kWednesday, "н-1", "'20240506'"},
        {kWednesday, "м-1д1", "'20240401'"},
        {kWednesday, "Y-1D-1", "'20240515'"},
        // relative parts without any sign keep today's value
        {kWednesday, "d0", "'20240515'"},
        {kWednesday, "ymd", "'20240515'"},
        {firstOfMay, "d-1", "'20240501'"},
        {january, "m-1", "'20240110'"},
        {kWednesday, "w-1;f=%H:%M:%S", "13:45:30"},
        {kWednesday, "d-1;f=%H:%M:%S", "00:00:00"},
        {kWednesday, "f=%A %B;d-1", "Tuesday May"},
    };
    for (const DateCase& c : cases) {
        setToday(c.today);
        EXPECT_EQ(ParseDateExpr(QString::fromUtf8(c.expression)), QString::fromUtf8(c.expected))
            << c.expression << " on " << c.today.toString(Qt::ISODate).toStdString();
    }
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join(u'|').toStdString();
}

TEST_F(SubstitutionTest, InvalidDatesShowTheirBoxAndSubstituteTheText)
{
    const DateCase cases[] = {
        {QDate(2024, 5, 1), "d-2", "Invalid DateTime = <d-2>; <'%Y%m%d'>; <-2>; -1--1--1"},
        {kWednesday, "m13", "Invalid DateTime = <m13>; <'%Y%m%d'>; <13>; -1--1--1"},
        {kWednesday, "d+20", "Invalid DateTime = <d+20>; <'%Y%m%d'>; <+20>; -1--1--1"},
        {kWednesday, "m2d30", "Invalid DateTime = <m2d30>; <'%Y%m%d'>; <30>; -1--1--1"},
        {kWednesday, "y10000", "Invalid DateTime = <y10000>; <'%Y%m%d'>; <10000>; -1--1--1"},
        {kWednesday, "y-3000", "Invalid DateTime = <y-3000>; <'%Y%m%d'>; <-3000>; -1--1--1"},
        {kWednesday, "w1", "Invalid DateTime = <w1>; <'%Y%m%d'>; <>; -1--1--1"},
        {kWednesday, "w", "Invalid DateTime = <w>; <'%Y%m%d'>; <>; -1--1--1"},
        {kWednesday, "w+99999999999", "Invalid DateTime = <w+99999999999>; <'%Y%m%d'>; <>; -1--1--1"},
        {kWednesday, "f=Invalid %Y;d-1", "Invalid 2024 = <;d-1>; <Invalid %Y>; <-1>; 2024-5-14"},
    };
    for (const DateCase& c : cases) {
        setToday(c.today);
        ui.boxes.clear();
        const QString expected = QString::fromUtf8(c.expected);
        EXPECT_EQ(ParseDateExpr(QString::fromUtf8(c.expression)), expected.section(" = ", 0, 0))
            << c.expression;
        EXPECT_EQ(ui.boxes, QStringList{expected}) << c.expression;
    }
}

TEST_F(SubstitutionTest, TextsWithoutMarkersComeBackUnchanged)
{
    addParam("P1", "one");
    EXPECT_EQ(DSetParam(QString()), QString());
    EXPECT_EQ(DSetParam("select * from t where a = 1 # x"), "select * from t where a = 1 # x");
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(SubstitutionTest, ParameterMarkers)
{
    addParam("P1", "[A]");
    addParam("P10", "ten");
    addParam("Hidden", "secret", false);
    addParam("When", "~date(d-1)~");
    EXPECT_EQ(DSetParam("`P10,`P1,`P1`P10"), "ten,'A','A'ten");
    EXPECT_EQ(DSetParam("`Hidden"), "`Hidden");
    // a value may itself hold date markers
    EXPECT_EQ(DSetParam("`When"), "'20240514'");
}

// List order: a value naming a later parameter expands; at each place the longest
// title wins, whichever comes first in the list.
TEST_F(SubstitutionTest, NestedParametersExpandInListOrder)
{
    addParam("A", "`Year");
    addParam("P10", "ten");
    addParam("Year", "2023");
    addParam("P1", "one");
    addParam("B", "`P10/`P1");
    addParam("Late", "x");
    addParam("C", "`Late");
    EXPECT_EQ(DSetParam("`A"), "2023");
    EXPECT_EQ(DSetParam("`P1`P10,`P10`P1,`P1"), "oneten,tenone,one");
    // B comes after P10 and P1 in the list, so its markers stay as they are.
    EXPECT_EQ(DSetParam("`B"), "`P10/`P1");
    // C comes after Late, so Late's marker in C's value is not expanded.
    EXPECT_EQ(DSetParam("`C"), "`Late");
}

TEST_F(SubstitutionTest, ParametersNeedTheRootSheet)
{
    EXPECT_EQ(DSetParam("`P1"), "`P1");
    addParam("P1", "one");
    frame.m_pDefSheet->m_arProps.clear();
    EXPECT_EQ(DSetParam("`P1"), "`P1");
}

TEST_F(SubstitutionTest, DateMarkers)
{
    EXPECT_EQ(DSetParam("~date(d-1)~.xls"), "'20240514'.xls");
    EXPECT_EQ(DSetParam("a~дата(y-1)~b~date(y-1)~"), "a'20230515'b'20230515'");
    EXPECT_EQ(DSetParam("~date(f=%Y)~-~date(f=%m)~"), "2024-05");
    EXPECT_TRUE(ui.boxes.isEmpty());
}

TEST_F(SubstitutionTest, UnclosedDateMarkerIsReportedOnceAndDisabled)
{
    EXPECT_EQ(DSetParam("x~date(d-1"), "x~-date(d-1");
    EXPECT_EQ(ui.boxes, QStringList{"Ошибочный параметр <~date(d-1>"});

    // The snippet runs two characters past the next tilde; later markers still work.
    ui.boxes.clear();
    EXPECT_EQ(DSetParam("~date(d-1 and ~Dir~ ~date(d-2)"),
              "~-date(d-1 and " + theApp.m_strAppDir + " ~-date(d-2)");
    EXPECT_EQ(ui.boxes, (QStringList{"Ошибочный параметр <~date(d-1 and ~D>",
                                     "Ошибочный параметр <~date(d-2)>"}));
}

// Texts with a hundred thousand markers: every one is read, and each distinct message
// is shown once with its count.
TEST_F(SubstitutionTest, ManyDateMarkersAndRepeatedMessages)
{
    const int n = 100000;
    EXPECT_EQ(DSetParam(QStringLiteral("~date(d-1)~,").repeated(n)), QStringLiteral("'20240514',").repeated(n));
    EXPECT_TRUE(ui.boxes.isEmpty());

    EXPECT_EQ(DSetParam(QStringLiteral("~date(").repeated(n)), QStringLiteral("~-date(").repeated(n));
    EXPECT_EQ(ui.boxes, (QStringList{QStringLiteral("Ошибочный параметр <~date(~d> (%1 times)").arg(n - 1),
                                     "Ошибочный параметр <~date(>"}));

    ui.boxes.clear();
    EXPECT_EQ(DSetParam(QStringLiteral("~date(m13)~").repeated(3) + "~date(d-1)~"),
              QStringLiteral("Invalid DateTime").repeated(3) + "'20240514'");
    EXPECT_EQ(ui.boxes, QStringList{"Invalid DateTime = <m13>; <'%Y%m%d'>; <13>; -1--1--1 (3 times)"});

    // A date that brings a marker of its own is not read again.
    ui.boxes.clear();
    EXPECT_EQ(DSetParam("~date(f=~date(;d-1)~)~"), "~date()~");
}

TEST_F(SubstitutionTest, FolderAndOptionMarkers)
{
    Register();
    theApp.m_strAppDir = programDir();
    FindPropByName("DefSrvMail", nullptr)->m_strValue = "smtp.example.org";
    FindPropByName("DefSrvFTP", nullptr)->m_strValue.clear();
    FindPropByName("DefAdrTo", nullptr)->m_strValue = "~date(d-1)~";

    EXPECT_EQ(DSetParam("~Dir~Images/a.png"), programDir() + "Images/a.png");
    EXPECT_TRUE(programDir().endsWith('/'));
    EXPECT_EQ(DSetParam("~DefSrvMail~:25 ~DefSrvFTP~"), "smtp.example.org:25 ~DefSrvFTP~");
    // option values are not searched for date markers
    EXPECT_EQ(DSetParam("~DefAdrTo~"), "~date(d-1)~");
}

TEST_F(SubstitutionTest, FixedDateMarkers)
{
    EXPECT_EQ(DSetParam("#Дата#|#Период_начало#|#Период_конец#"),
              "'20240515'|'20240515'|'20240515'");
}
}

namespace {
// The substitution as it was first written, pass by pass in list order, each key found
// by a scan of the whole text and checked against every longer title: the reference
// that the one-pass substitution must match.
struct ReferenceParam {
    QString title;
    QString value;
};

QString ReferenceExpand(QString text, const QList<ReferenceParam>& params, qsizetype from,
                        const ValuePlacer& place)
{
    for (qsizetype i = from; i < params.size(); ++i) {
        const QString key = u'`' + params[i].title;
        qsizetype at = text.indexOf(key);
        if (at < 0)
            continue;
        QString value = params[i].value;
        value.replace(u'[', u'\'').replace(u']', u'\'');
        if (place)
            value = place(ReferenceExpand(value, params, i + 1, {}));
        QString out;
        qsizetype done = 0;
        for (; at >= 0; at = text.indexOf(key, at)) {
            const qsizetype next = at + key.size();
            bool longer = false;
            for (const ReferenceParam& other : params)
                longer = longer || (other.title.size() > params[i].title.size() &&
                                    other.title.startsWith(params[i].title) &&
                                    QStringView(text).mid(at + 1).startsWith(other.title));
            if (!longer) {
                out += QStringView(text).mid(done, at - done);
                out += value;
                done = next;
            }
            at = next;
        }
        out += QStringView(text).mid(done);
        text = out;
    }
    return text;
}

QString RandomText(std::mt19937& random, const char* alphabet, int maxLength)
{
    const int length = int(random() % unsigned(maxLength + 1));
    const size_t letters = std::strlen(alphabet);
    QString text;
    for (int i = 0; i < length; ++i)
        text += QChar(alphabet[random() % letters]);
    return text;
}

// Places each value into `list` and stands "<n>", its index, in its place.
auto placeInto(QStringList& list)
{
    return [&list](const QString& value) {
        list << value;
        return QStringLiteral("<%1>").arg(list.size() - 1);
    };
}
}

// Random titles that begin one another, repeat, or hold a backtick, values that name
// other parameters, brackets and stray backticks: the result and the values placed, in
// their order, are the reference's.
TEST_F(SubstitutionTest, MarkersExpandAsThePassesInListOrderDo)
{
    std::mt19937 random(20261213);
    for (int round = 0; round < 4000; ++round) {
        qDeleteAll(params);
        params.clear();
        if (frame.m_pDefSheet)
            frame.m_pDefSheet->m_arProps.clear();
        QList<ReferenceParam> reference;
        const int count = 1 + int(random() % 6);
        const bool backtickTitles = round % 10 == 0;
        for (int p = 0; p < count; ++p) {
            QString title = RandomText(random, backtickTitles ? "AB1`" : "AB1", 3);
            if (title.isEmpty())
                title = QStringLiteral("A");
            const QString value = RandomText(random, "AB1``x[]", 7);
            addParam(title, value);
            reference.append({title, value});
        }
        const QString text = RandomText(random, "AB1``x ", 14);
        ASSERT_EQ(DSetParam(text), ReferenceExpand(text, reference, 0, {})) << "round " << round;

        QStringList placed;
        QStringList expected;
        const QString result = DSetParamPlacing(text, placeInto(placed), ParseDateExpr);
        ASSERT_EQ(result, ReferenceExpand(text, reference, 0, placeInto(expected))) << "round " << round;
        ASSERT_EQ(placed, expected) << "round " << round;
    }
    EXPECT_TRUE(ui.boxes.isEmpty()) << ui.boxes.join(u'|').toStdString();
}

// A long title is found as a short one is (and costs no set of all its beginnings).
TEST_F(SubstitutionTest, LongTitlesAreFound)
{
    const QString title(200000, u'T');
    addParam(title, QStringLiteral("long"));
    addParam(title.left(100000), QStringLiteral("half"));
    EXPECT_EQ(DSetParam(u'`' + title + QStringLiteral(" `") + title.left(100000) + u'x'),
              QStringLiteral("long halfx"));
}

// Each value names the next parameter twice: the text would double forty times. It is
// refused, said once in a box that names a parameter, and the run's step fails.
TEST_F(SubstitutionTest, ValuesThatGrowWithoutEndAreRefused)
{
    for (int i = 1; i <= 40; ++i)
        addParam(QStringLiteral("A%1").arg(i), QStringLiteral("`A%1`A%1").arg(i + 1));
    std::optional<StepFailureScope> step(std::in_place);
    const SubstitutionRefusals watch;
    EXPECT_EQ(DSetParam(QStringLiteral("select `A1")), QString());
    EXPECT_EQ(DSetParam(QStringLiteral("select `A1")), QString());
    EXPECT_EQ(ui.boxes.size(), 1) << ui.boxes.join(u'|').toStdString();
    EXPECT_EQ(DSetParamPlacing(QStringLiteral("`A1"), [](const QString&) { return QString(); }, ParseDateExpr),
              QString());
    const QStringList refused = TakeRefusedSubstitutions();
    ASSERT_FALSE(refused.isEmpty());
    for (const QString& why : refused)
        EXPECT_TRUE(QRegularExpression("^Parameter <A\\d+> grows the text past 16777216 more characters; "
                                       "the text is not used$").match(why).hasMatch())
            << why.toStdString();
    EXPECT_EQ(refused, ui.boxes);
    // What acts on a text asks whether it was refused; the empty text cannot tell.
    EXPECT_EQ(watch.Reason(), refused.last());
    EXPECT_EQ(SubstitutionRefusals().Reason(), QString());
    EXPECT_TRUE(TakeRefusedSubstitutions().isEmpty());
    // Met three times, it fails the step once.
    EXPECT_EQ(step->Failures().size(), 1);
    step.reset();

    // Twenty doublings stay within the limit: a large text, but a real one.
    ui.boxes.clear();
    EXPECT_EQ(DSetParam(QStringLiteral("`A20")).size(), (1 << 21) * 4);
    EXPECT_TRUE(ui.boxes.isEmpty());
}

// Titles that begin one another (B1, B10, B100...) side by side, with values that end in
// the beginning of a title or hold only its end, so a marker's title changes as the
// markers after it expand: the reference's text and placed values, at a size where
// every title shape takes the same road.
TEST_F(SubstitutionTest, TitlesThatBeginOneAnotherExpandAsThePassesDo)
{
    std::mt19937 random(41);
    QList<ReferenceParam> reference;
    QString text;
    for (int i = 1; i <= 300; ++i) {
        const QString title = QStringLiteral("B%1").arg(i);
        const QString pieces[] = {QStringLiteral("v"), QStringLiteral("0"), QStringLiteral("`B"),
                                  QStringLiteral("`B%1").arg(random() % 300 + 1), QString()};
        const QString value = pieces[random() % 5] + pieces[random() % 5];
        addParam(title, value);
        reference.append({title, value});
        text += u'`' + title;
    }
    text = text.repeated(20);
    ASSERT_EQ(DSetParam(text), ReferenceExpand(text, reference, 0, {}));
    QStringList placed;
    QStringList expected;
    ASSERT_EQ(DSetParamPlacing(text, placeInto(placed), ParseDateExpr),
              ReferenceExpand(text, reference, 0, placeInto(expected)));
    EXPECT_EQ(placed, expected);
}
