/*
 * Tests application start-up through Register and the writing of options to the settings file. It
 * covers the first-start file, writes that happen only when an option is missing or changed,
 * loading stored values, the language list built from .lng files, the HTML work folder, and the
 * built-in combo lists, property groups and type templates. The tests read theApp's tables back
 * after Register: keysOfList collects the keys of one combo list, and templateOf finds the
 * template property of a type. SaveOption is tested for an option without the stored flag and for
 * a scrambled one.
 */
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>

#include "model/app/appfolders.h"
#include "model/props/options.h"
#include "model/props/typeregistry.h"
#include "model/app/zorvekapp.h"
#include "support/appfixture.h"

namespace {
// Keys come out in theApp.m_arCombos order, so the expected lists also check registration order.
QStringList keysOfList(int list)
{
    QStringList keys;
    for (const CBICombos* combo : theApp.m_arCombos)
        if (combo->m_nList == list)
            keys << combo->m_strKey;
    return keys;
}

void touch(const QString& path)
{
    // Opening for writing creates the empty file, and it is closed when file leaves scope.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

CBInfoProp* templateOf(const QString& type, const QString& key)
{
    for (CBInfoProp* prop : theApp.m_arTypeProps) {
        // The cast takes the owner of a type property to be the combo of its type; only instance 0
        // is accepted.
        const auto* owner = static_cast<CBICombos*>(prop->m_pOwner);
        if (prop->m_nInstance == 0 && owner && owner->m_strKey == type && prop->m_strName == key)
            return prop;
    }
    return nullptr;
}
}

class Registration : public AppFixture {};

TEST_F(Registration, FirstStartWritesEveryOptionWithItsDefault)
{
    Register();
    auto settings = OpenSettings();
    // Sync so that the file on disk holds the values before its bytes and permissions are checked.
    settings->sync();
    EXPECT_EQ(settings->value("Language").toString(), "ENG");
    EXPECT_EQ(settings->value("DefPicFmt").toString(), "png");
    for (const char* key : {"DefSrvMail", "DefSrvFTP", "DefAdrFrom", "DefAdrTo"}) {
        EXPECT_TRUE(settings->contains(key)) << key;
        EXPECT_EQ(settings->value(key).toString(), "");
    }
    QFile file(settings->fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("[General]"));
    // The settings file must not be readable by group or others.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_EQ(theApp.m_nMainPropsBase, 6);
}

// The options are written once, and only when one is missing or changed.
TEST_F(Registration, OptionsAreWrittenOnlyWhenMissingOrChanged)
{
    Register();
    const QString path = OpenSettings()->fileName();
    const QDateTime written = QFileInfo(path).lastModified();
    const QByteArray text = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // The pause lets a rewrite show a different modification time.
    QThread::msleep(20);
    // With nothing missing or changed, saving leaves the file untouched.
    SaveOptions('P');
    EXPECT_EQ(QFileInfo(path).lastModified(), written);

    OpenSettings()->remove("DefPicFmt");
    ASSERT_FALSE(OpenSettings()->contains("DefPicFmt"));
    SaveOptions('P');
    EXPECT_EQ(OpenSettings()->value("DefPicFmt").toString(), "png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Restoring the removed key with its default gives back exactly the bytes of the first write.
    EXPECT_EQ(file.readAll(), text);
}

TEST_F(Registration, StoredOptionValuesAreLoaded)
{
    // A value stored before Register is loaded into the option, not overwritten with the default.
    OpenSettings()->setValue("DefSrvMail", "mail.example.org");
    Register();
    EXPECT_EQ(GetPropS("DefSrvMail", nullptr), "mail.example.org");
}

// English stays offered beside the files, so a user can switch back to it.
TEST_F(Registration, LanguageListComesFromLanguageFiles)
{
    // Names are matched by prefix and extension regardless of case, so other_fra is ignored and
    // eng is not listed twice. ENG comes first, then DEU and RUS. No message box is shown.
    touch(programDir() + "zorvek18_rus.lng");
    touch(programDir() + "Zorvek18_DEU.LNG");
    touch(programDir() + "other_fra.lng");
    touch(programDir() + "zorvek18_eng.lng");
    Register();
    EXPECT_EQ(keysOfList(101), (QStringList{"ENG", "DEU", "RUS"}));
    EXPECT_EQ(ui.boxes, QStringList());
}

TEST_F(Registration, LanguageListDefaultsToEnglish)
{
    Register();
    EXPECT_EQ(keysOfList(101), QStringList{"ENG"});
}

TEST_F(Registration, FoldersAndHtmlWorkFolder)
{
    // Start-up deletes files directly in HTML/ but keeps subfolders and their contents.
    QDir(dataDir()).mkpath("HTML/keep");
    touch(dataDir() + "HTML/old.htm");
    touch(dataDir() + "HTML/keep/inner.png");
    Register();
    EXPECT_EQ(theApp.m_strAppDir, programDir());
    EXPECT_EQ(theApp.m_strHtmlDir, dataDir() + "HTML/");
    EXPECT_FALSE(QFile::exists(dataDir() + "HTML/old.htm"));
    EXPECT_TRUE(QFile::exists(dataDir() + "HTML/keep/inner.png"));
}

TEST_F(Registration, MissingHtmlWorkFolderIsCreated)
{
    Register();
    EXPECT_TRUE(QFileInfo(theApp.m_strHtmlDir).isDir());
}

TEST_F(Registration, BuiltInListsGroupsAndTemplates)
{
    Register();
    // Each built-in list number and its keys in registration order; list 3 stays empty.
    EXPECT_EQ(keysOfList(8), (QStringList{"str", "date", "rprop", "pcmb", "pcmbm", "DScmb"}));
    EXPECT_EQ(keysOfList(1), (QStringList{"SQL", "KPI", "OLAP"}));
    EXPECT_EQ(keysOfList(7), (QStringList{"DEF", "BT", "GSP"}));
    EXPECT_EQ(keysOfList(4), QStringList{"GRID"});
    EXPECT_EQ(keysOfList(5), (QStringList{"SMTP", "FTP", "CMD"}));
    EXPECT_EQ(keysOfList(102), (QStringList{"bmp", "jpg", "gif", "png"}));
    EXPECT_EQ(keysOfList(103), (QStringList{"GPO", "GSPT", "GTSP", "GI"}));
    EXPECT_TRUE(keysOfList(3).isEmpty());

    QStringList groups;
    for (const CBInfoPropGrps* group : theApp.m_arPropGrps)
        groups << group->m_strTitle;
    EXPECT_EQ(groups, (QStringList{"General Params", "Task Properties", "List Properties",
                                   "Grid Columns Properties", "DataSource Properties",
                                   "Param Properties", "Zorvek Params", "Param Appended",
                                   "Grid Headers", "Grid Data"}));

    // hF and gBC fall in groups 8 and 9, which by position in the groups list are "Grid Headers"
    // and "Grid Data".
    EXPECT_EQ(templateOf("FTP", "Password")->m_nFlags, 0x45u);
    EXPECT_EQ(templateOf("DScmb", "cDSW")->m_nFlags, 0x24u);
    EXPECT_EQ(templateOf("GRID", "hF")->m_nGroup, 8);
    EXPECT_EQ(templateOf("GRID", "gBC")->m_nGroup, 9);
    EXPECT_EQ(templateOf("GSP", "SPT")->m_strDefault, "GP");
    EXPECT_EQ(templateOf("OLAP", "bQ")->m_nPlugIn, -1);
    // 104 is one above 103, the highest list number used above.
    EXPECT_EQ(theApp.m_nUserCombos, 104);
}

TEST_F(Registration, SaveOptionWithoutStoredFlagOnlyCopiesTheNumber)
{
    Register();
    // Saving writes nothing to the settings, which keep the empty value. The registered option
    // still takes the number 7.
    CBInfoProp edited(nullptr, 0, "DefSrvFTP", "", "", 0x21, KIND_TEXT, 0, 0, 0, -1);
    edited.m_strValue = "ftp.example.org";
    edited.m_nValue = 7;
    SaveOption(&edited);
    EXPECT_EQ(OpenSettings()->value("DefSrvFTP").toString(), "");
    EXPECT_EQ(FindPropByName("DefSrvFTP", nullptr)->m_nValue, 7);
}

TEST_F(Registration, ScrambledOptionIsStoredAsLetters)
{
    Register();
    // The letters run from A to P, two per input byte, so the four bytes of "pa55" give eight
    // letters; a one-character change gives another result.
    CBInfoProp secret(nullptr, 0, "Secret", "", "", PROP_STORED | PROP_SCRAMBLED, KIND_TEXT, 0, 0,
                      0, -1);
    secret.m_strValue = "pa55";
    SaveOption(&secret);
    const QString stored = OpenSettings()->value("Secret").toString();
    EXPECT_EQ(stored.size(), 8);
    EXPECT_TRUE(QRegularExpression("^[A-P]+$").match(stored).hasMatch()) << stored.toStdString();
    EXPECT_NE(stored, ScrambleToLetters("pa56"));

    // The key is a setting: another key gives another stored form.
    OpenSettings()->setValue("ScrambleKey", "another key");
    // The key is read from the settings, so changing ScrambleKey changes the stored form.
    EXPECT_NE(ScrambleToLetters("pa55"), stored);
    // XorScramble applied twice returns the original bytes.
    const QByteArray twice = XorScramble(XorScramble("round trip"));
    EXPECT_EQ(twice, "round trip");
}
