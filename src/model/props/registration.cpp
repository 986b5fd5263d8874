/*
 * Sets up the application at start, in this order: folders, the language and option lists, saved
 * option values, an emptied HTML folder, property groups, the built-in types with their property
 * templates, data providers, and finally plug-ins. Each built-in type is a combo entry in a
 * numbered list, and templ attaches its templates under a group number. Flags are given as raw
 * numbers: 0x25 is visible, stored and string; 0x15 is visible, stored and int; 0x45 is visible,
 * stored and scrambled.
 */
#include "model/props/registration.h"

#include <QDir>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/app/appfolders.h"
#include "model/app/regularfile.h"
#include "model/objects/binfods.h"
#include "model/expr/formula.h"
#include "model/olap/cubecellsetprovider.h"
#include "model/olap/xmlaprovider.h"
#include "model/props/options.h"
#include "model/app/pluginloader.h"
#include "model/props/typeregistry.h"
#include "model/app/worklock.h"
#include "model/app/zorvekapp.h"

namespace {
// The built-in English first, so a user can always switch back to it, then one entry
// per language file.
void addLanguages()
{
    const int list = AddUserCombo();
    const QString english = QStringLiteral("ENG");
    AddUserComboValue(list, english, QString());
    QStringList files = FilesNamed(theApp.m_strAppDir, u"zorvek18_", u".lng");
    // Sorting makes the entry order independent of how the folder lists its files.
    files.sort();
    for (const QString& file : files) {
        const QString upper = file.toUpper();
        // The code is the three letters after the first "18_" in the upper-cased name, so a name
        // ending in 18_fra.lng gives FRA.
        const qsizetype at = upper.indexOf(QLatin1String("18_"));
        const QString code = upper.mid(at + 3, 3);
        // A file for English would only repeat the entry: English is never read from one.
        if (code != english)
            AddUserComboValue(list, code, code);
    }
}

void addOption(const char* key, const char* title, const char* defaultValue, unsigned kind,
               quintptr data = 0)
{
    // Options have no owner and group 0, so settingsKey keeps them at the settings root. Each
    // option goes into both the options list and the main property list.
    auto* option = new CBInfoProp(nullptr, 0, QString::fromLatin1(key), QString::fromLatin1(title),
                                  QString::fromLatin1(defaultValue), 0x25, kind, data, 0, 0, -1);
    theApp.m_arOptions.append(option);
    theApp.m_arMainProps.append(option);
}

void addOptions(int languageList)
{
    // The language list arrives as LIST_FIRST_USER. addLanguages must therefore have made the
    // first user list before this call.
    addOption("Language", "GUI Languige", "ENG", KIND_COMBO, quintptr(languageList));
    const int pictures = AddUserCombo();
    for (const char* format : {"bmp", "jpg", "gif", "png"})
        AddUserComboValue(pictures, QString::fromLatin1(format), QString());
    addOption("DefPicFmt", "Default Picture Format", "png", KIND_COMBO, quintptr(pictures));
    addOption("DefSrvMail", "Default Mail Server", "", KIND_TEXT);
    addOption("DefSrvFTP", "Default FTP Server", "", KIND_TEXT);
    addOption("DefAdrFrom", "Default MailFromAdres", "", KIND_TEXT);
    addOption("DefAdrTo", "Default MailToAdres", "", KIND_TEXT);
    // Folders whose documents read their data when opened, ":" between them. Edited in
    // the options like the others, but no value a document's text may name: a document
    // has no business learning where the user trusts.
    theApp.m_arOptions.append(new CBInfoProp(nullptr, 0, QStringLiteral("TrustedFolders"),
                                             QStringLiteral("Trusted Folders"), QString(), 0x25, KIND_TEXT,
                                             0, 0, 0, -1));
}

CBICombos* type(int list, const char* key, const char* title)
{
    // Every built-in entry here uses plug-in -1. A null result is passed on unchanged, and templ
    // then adds nothing for it.
    return AddComboValue(list, QString::fromLatin1(key), QString::fromLatin1(title), -1);
}

void templ(CBICombos* owner, int group, const char* key, const char* title, const char* value,
           unsigned flags, unsigned kind, quintptr data = 0)
{
    if (owner)
        AddProp(owner, group, QString::fromLatin1(key), QString::fromLatin1(title),
                QString::fromLatin1(value), flags, kind, data);
}

// These numbers match the positions, counted from 0, of the group titles that
// RegisterTypesAndPlugIns registers; for example, G_DATASOURCE is "DataSource Properties". The two
// lists must be kept in step.
enum BuiltInGroup { G_TASK = 1, G_LIST = 2, G_COLUMNS = 3, G_DATASOURCE = 4, G_APPENDED = 7 };

void addParameterTypes()
{
    type(8, "str", "String");
    type(8, "date", "Date");
    templ(type(8, "rprop", "Ref Property"), G_APPENDED, "cprop", "Prop Choice", "", 0x25, KIND_COMBO, 0);
    templ(type(8, "pcmb", "PRM Combo"), G_APPENDED, "cmbels", "Elements", "", 0x25, KIND_TEXT);
    templ(type(8, "pcmbm", "PRM Combo MultiSelect"), G_APPENDED, "cmbels", "Elements", "", 0x25, KIND_TEXT);
    if (CBICombos* dsCombo = type(8, "DScmb", "PRM Combo DS")) {
        templ(dsCombo, G_APPENDED, "cDS", "Data Source", "", 0x25, KIND_COMBO, 3);
        templ(dsCombo, G_APPENDED, "cDST", "Table(Cube)", "", 0x25, KIND_COMBO, 0);
        templ(dsCombo, G_APPENDED, "cDSC", "Column(Dim)", "", 0x25, KIND_COMBO, 0);
        templ(dsCombo, G_APPENDED, "cDSW", "Filter", "", 0x25, KIND_TEXT);
        // Clears PROP_VISIBLE on the last type property registered, the Filter template just
        // added, so it stays stored but is not shown.
        theApp.m_arTypeProps.last()->m_nFlags &= ~PROP_VISIBLE;
    }
}

void addDataSourceTypes()
{
    type(1, "SQL", "SQL Query");
    type(1, "KPI", "KPI Report");
    if (CBICombos* olap = type(1, "OLAP", "OLAP Report")) {
        // 0x15 stores the yes/no answer as an int, with 0 as the default.
        templ(olap, G_DATASOURCE, "bQ", "Use MDX Query ?", "0", 0x15, KIND_BOOL);
        templ(olap, G_DATASOURCE, "nCube", "Cube, Perspective", "", 0x25, KIND_COMBO, 0);
    }
}

void addColumnTypes()
{
    const int pictureTypes = AddUserCombo();
    AddUserComboValue(pictureTypes, QStringLiteral("GPO"), QStringLiteral("Picture Only"));
    AddUserComboValue(pictureTypes, QStringLiteral("GSPT"), QStringLiteral("Picture + Text"));
    AddUserComboValue(pictureTypes, QStringLiteral("GTSP"), QStringLiteral("Text + Picture"));
    AddUserComboValue(pictureTypes, QStringLiteral("GI"), QStringLiteral("Picture + Info Text"));
    type(7, "DEF", "Default");
    if (CBICombos* bar = type(7, "BT", "Bar + Text")) {
        templ(bar, G_COLUMNS, "BCP", "Positive Color", "0,255,0", 0x25, KIND_COLOR);
        templ(bar, G_COLUMNS, "BCN", "Negative Color", "255,0,0", 0x25, KIND_COLOR);
    }
    if (CBICombos* pictures = type(7, "GSP", "Serial Pictures")) {
        templ(pictures, G_COLUMNS, "SPT", "Picture Type", "GP", 0x25, KIND_COMBO,
              quintptr(pictureTypes));
        templ(pictures, G_COLUMNS, "SPF", "Image File", "", 0x25, KIND_FILE);
    }
}

void addViewTypes()
{
    CBICombos* grid = type(4, "GRID", "Grid Control");
    templ(grid, G_LIST, "Title", "Title", "", 0x25, KIND_TEXT);
    templ(grid, G_LIST, "bTB", "Table Border", "0", 0x15, KIND_BOOL);
    // Header and data settings get two groups made here. The numbers these calls return are used
    // as group numbers beside the fixed G_LIST.
    const int headers = AddPropGrpsInfo(QStringLiteral("Grid Headers"));
    const int data = AddPropGrpsInfo(QStringLiteral("Grid Data"));
    templ(grid, headers, "hF", "Font", "Arial,100", 0x25, KIND_FONT);
    templ(grid, headers, "hBC", "BG Color", "192,192,192", 0x25, KIND_COLOR);
    templ(grid, headers, "bGCH", "Gradint Color", "1", 0x15, KIND_BOOL);
    templ(grid, data, "gF", "Font", "Arial,100", 0x25, KIND_FONT);
    templ(grid, data, "gBC", "BG Color", "255,255,255", 0x25, KIND_COLOR);
    templ(grid, data, "bGCG", "Gradint Color", "0", 0x15, KIND_BOOL);
}

void addStepTypes()
{
    if (CBICombos* smtp = type(5, "SMTP", "Send Mail SMTP")) {
        templ(smtp, G_TASK, "Srv", "SMTP Server", "", 0x25, KIND_TEXT);
        templ(smtp, G_TASK, "Adr", "Mail Adres", "", 0x25, KIND_TEXT);
        templ(smtp, G_TASK, "Cont", "Content", "", 0x25, KIND_TEXT);
        templ(smtp, G_TASK, "Files", "Attachments", "", 0x25, KIND_TEXT);
        templ(smtp, G_TASK, "Subj", "Subject", "", 0x25, KIND_TEXT);
    }
    if (CBICombos* ftp = type(5, "FTP", "FTP Upload")) {
        templ(ftp, G_TASK, "Srv", "FTP Server", "", 0x25, KIND_TEXT);
        templ(ftp, G_TASK, "User", "User", "", 0x25, KIND_TEXT);
        // 0x45 sets PROP_SCRAMBLED where the other templates set PROP_STRING.
        templ(ftp, G_TASK, "Password", "Password", "", 0x45, KIND_TEXT);
        templ(ftp, G_TASK, "Files", "FTP Files", "*.*", 0x25, KIND_TEXT);
    }
    templ(type(5, "CMD", "DOS Command"), G_TASK, "cmd", "Command", "", 0x25, KIND_TEXT);
}
}

void PrepareHtmlDir()
{
    // Not under a run that is about to publish what the folder holds.
    const WorkFolderScope lock(theApp.m_strDataDir);
    // A refusal, meaning any non-empty text, leaves the folder as it is. The scope holds the lock
    // until the function returns.
    if (!lock.Refused().isEmpty())
        return;
    // Another user's folder link on the way is not followed: the page's writes say so.
    const QString path = QDir(theApp.m_strHtmlDir).absolutePath();
    QString why;
    // Returns before creating or emptying anything when FolderLinksOwned says no.
    if (!FolderLinksOwned(path, &why))
        return;
    if (!QDir(path).exists())
        QDir().mkpath(path);
    // Everything below works by name relative to this descriptor. Each name is therefore looked up
    // inside the folder that was opened, not by walking the path again.
    const int folder = OpenFolder(QFile::encodeName(path), &why);
    if (folder < 0)
        return;
    // A second descriptor is needed for the listing, because closedir closes the one that
    // fdopendir was given, while folder must stay open for fstatat and unlinkat. If fdopendir
    // fails, this descriptor is still ours and is closed separately.
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed)) {
        // Files, and links and other names that lead to no folder.
        while (const dirent* entry = ::readdir(listing)) {
            struct stat info {};
            const char* name = entry->d_name;
            // fstatat with no flags follows links. A link to a folder is therefore kept, while a
            // link to a file, a broken link, or a name that cannot be examined is removed.
            // Subfolders and their contents stay.
            if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
                !(::fstatat(folder, name, &info, 0) == 0 && S_ISDIR(info.st_mode)))
                ::unlinkat(folder, name, 0);
        }
        ::closedir(listing);
    } else if (listed >= 0) {
        ::close(listed);
    }
    ::close(folder);
}

void RegisterTypesAndPlugIns()
{
    // The folders are set first, because addLanguages reads the program folder and PrepareHtmlDir
    // reads the data folder.
    theApp.m_strTempDir = TempFolder();
    theApp.m_strAppDir = ProgramFolder();
    theApp.m_strDataDir = DataFolder();
    theApp.m_nUserCombos = LIST_FIRST_USER;
    theApp.m_arOptions.clear();

    addLanguages();
    addOptions(LIST_FIRST_USER);
    // Records the count of main properties once the options are added, before any type template or
    // plug-in can add more.
    theApp.m_nMainPropsBase = int(theApp.m_arMainProps.size());
    // Loading and then saving writes each stored option that is missing or differs, such as the
    // defaults on a first start. An unchanged settings file is left alone.
    LoadOptions();
    SaveOptions('P');

    // The HTML folder lies under the data folder and is emptied of its files at each start.
    theApp.m_strHtmlDir = theApp.m_strDataDir + QStringLiteral("HTML/");
    PrepareHtmlDir();

    for (const char* title : {"General Params", "Task Properties", "List Properties",
                              "Grid Columns Properties", "DataSource Properties", "Param Properties",
                              "Zorvek Params", "Param Appended"})
        AddPropGrpsInfo(QString::fromLatin1(title));

    addParameterTypes();
    addDataSourceTypes();
    addColumnTypes();
    addViewTypes();
    addStepTypes();
    // The table reader and providers are set after the built-in types. Plug-ins are loaded last,
    // once all of these are in place.
    SetDSTableReader(&DataSourceTableReader());
    RegisterXmlaProvider();
    RegisterCubeProvider();

    LoadPlugIns(theApp.m_strAppDir);
}
