/*
 * Checks how language files named Zorvek18_<code>.lng in the program folder are loaded.
 * LoadLangFile parses key=value lines into theApp.m_mapLangText and records the code in
 * theApp.m_strLang. LTxt and LTxtByKey then read that map, falling back to built-in English text.
 * With its second argument true, the load also retitles list types, properties, type templates and
 * property groups, and loading ENG the same way puts the English titles back. Each test writes its
 * file first, then loads it, then reads the results.
 */
#include <QFile>
#include <gtest/gtest.h>

#include "model/document/textcodec.h"
#include "model/props/typeregistry.h"
#include "model/app/uitext.h"
#include "model/app/zorvekapp.h"
#include "model/app/repplugin.h"
#include "shell/ltxt.h"
#include "support/appfixture.h"

class LanguageTexts : public AppFixture {
protected:
    // Writes raw bytes so that each test picks the encoding itself, either windows-1251 through
    // EncodeCp1251 or UTF-8 with a byte order mark. The file is closed and flushed when QFile
    // leaves scope.
    void writeLang(const QString& name, const QByteArray& bytes)
    {
        QFile file(programDir() + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

TEST_F(LanguageTexts, FileFormat)
{
    // 600 characters, so the cap checked below shows: only 500 of them are kept as the value of
    // "long".
    const QString longValue(600, u'x');
    writeLang("Zorvek18_RUS.lng",
              EncodeCp1251(QString::fromUtf8("// comment = ignored\r\n"
                                             "\r\n"
                                             "M40016   =   Открыть\r\n"
                                             "//M0 = hidden\r\n"
                                             "1025=two\\nlines\r\n"
                                             "long=") + longValue +
                           QString::fromUtf8("\r\nbare\r\n1025=second\r\n1025=third\r\n")));
    // The file has a comment line, a blank line, spaces around "=", an escaped line break, an
    // over-long value, a line without "=" and two repeats of key 1025.
    EXPECT_TRUE(LoadLangFile("RUS", false));
    EXPECT_EQ(theApp.m_strLang, "RUS");
    EXPECT_EQ(theApp.m_mapLangText.value("M40016"), QString::fromUtf8("Открыть"));
    EXPECT_FALSE(theApp.m_mapLangText.contains("M0"));
    EXPECT_FALSE(theApp.m_mapLangText.contains("// comment"));
    EXPECT_EQ(LTxt(1025), "two\nlines");
    EXPECT_EQ(theApp.m_mapLangText.value("long").size(), 500);
    EXPECT_TRUE(theApp.m_mapLangText.contains("bare"));
    // Only the later lines for an existing key raise a box, so the second and third 1025 lines
    // give two boxes and the first gives none.
    EXPECT_EQ(ui.boxes, (QStringList{"Dublicate lang key: 1025", "Dublicate lang key: 1025"}));
    // The prefix and the number are joined into one key, so "M" with 40016 finds the M40016 entry.
    EXPECT_EQ(LTxtByKey("M", 40016), QString::fromUtf8("Открыть"));
    // A line without "=" is stored as a key with empty text, and -1 looks it up with no number
    // added.
    EXPECT_EQ(LTxtByKey("bare", -1), "");
    // 1317 is not in the file, so the built-in English text comes back; 99999 is in neither place
    // and gives "?".
    EXPECT_EQ(LTxt(1317), "Data Source");
    EXPECT_EQ(LTxt(99999), "?");
}

TEST_F(LanguageTexts, Utf8WithByteOrderMarkAndEnglish)
{
    // The name is written in lower case, yet the DEU load below finds it.
    writeLang("zorvek18_deu.lng", "\xEF\xBB\xBF" "1317 = Datenquelle \xE2\x9C\x93\n");
    EXPECT_TRUE(LoadLangFile("DEU", false));
    EXPECT_EQ(LTxt(1317), QString::fromUtf8("Datenquelle ✓"));
    // ENG has no file here, so the call returns false but still switches back to built-in English.
    // FRA also has no file, and it leaves ENG in place rather than switching.
    EXPECT_FALSE(LoadLangFile("ENG", false));
    EXPECT_EQ(theApp.m_strLang, "ENG");
    EXPECT_EQ(LTxt(1317), "Data Source");
    EXPECT_FALSE(LoadLangFile("FRA", false));
    EXPECT_EQ(theApp.m_strLang, "ENG");
}

TEST_F(LanguageTexts, RetitlingAndSwitchingBack)
{
    // The prefix picks what gets retitled: C_ a list type by its key, M_ a property found by name,
    // P_ a type template by name, and G_ the property group at that index.
    writeLang("Zorvek18_RUS.lng", EncodeCp1251(QString::fromUtf8(
                                      "C_SQL=Запрос SQL\nM_DefPicFmt=Формат\nP_bQ=MDX?\nG_4=Источник\n")));
    Register();
    ASSERT_TRUE(LoadLangFile("RUS", true));
    auto combo = [](const QString& key) {
        for (CBICombos* c : theApp.m_arCombos)
            if (c->m_strKey == key)
                return c;
        return static_cast<CBICombos*>(nullptr);
    };
    auto templ = [](const QString& key) {
        for (CBInfoProp* p : theApp.m_arTypeProps)
            if (p->m_strName == key)
                return p;
        return static_cast<CBInfoProp*>(nullptr);
    };
    EXPECT_EQ(combo("SQL")->m_strTitle, QString::fromUtf8("Запрос SQL"));
    // KPI has no entry in the file, so it keeps its English title.
    EXPECT_EQ(combo("KPI")->m_strTitle, "KPI Report");
    EXPECT_EQ(FindPropByName("DefPicFmt", nullptr)->m_strTitle, QString::fromUtf8("Формат"));
    EXPECT_EQ(templ("bQ")->m_strTitle, "MDX?");
    EXPECT_EQ(theApp.m_arPropGrps[4]->m_strTitle, QString::fromUtf8("Источник"));
    EXPECT_EQ(ui.shownMode, 'P');

    LoadLangFile("ENG", true);
    EXPECT_EQ(combo("SQL")->m_strTitle, "SQL Query");
    EXPECT_EQ(FindPropByName("DefPicFmt", nullptr)->m_strTitle, "Default Picture Format");
    EXPECT_EQ(templ("bQ")->m_strTitle, "Use MDX Query ?");
    EXPECT_EQ(theApp.m_arPropGrps[4]->m_strTitle, "DataSource Properties");
}

TEST_F(LanguageTexts, PlugInEntriesUseTheirCode)
{
    // An entry for a plug-in's list type is looked up under the plug-in's code. So GP_C_Gauge
    // gives the title, and the plain C_Gauge line is not used.
    writeLang("Zorvek18_RUS.lng", "GP_C_Gauge=Dial\nC_Gauge=wrong\n");
    ASSERT_TRUE(LoadLangFile("RUS", false));
    struct Stub : IRepPlugIn {} stub;
    stub.m_strCode = "GP";
    theApp.m_arPlugIns = {&stub};
    CBICombos* gauge = AddListType("Gauge", "Gauge View");
    TranslatePropRes(0);
    EXPECT_EQ(gauge->m_strTitle, "Dial");
    // The stub lives on this test's stack, so it is taken out of the application's list before it
    // goes away.
    theApp.m_arPlugIns.clear();
}
