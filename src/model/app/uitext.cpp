/*
 * Resolves UI texts by id through the active language map, falling back to a built-in English
 * table and then to "?", and re-titles registered combo values, properties and groups from that
 * map. LTxt, LTxtById and LTxtByKey only read theApp.m_mapLangText. TranslatePropRes writes the
 * titles: it builds key prefixes from the owner's plug-in code and passes each item to retitle.
 * retitle restores the registered title when no text is found.
 */
#include "model/app/uitext.h"

#include <QHash>

#include "model/app/zorvekapp.h"
#include "model/app/repplugin.h"

namespace {
// The built-in English string table.
const QHash<int, QString>& englishTexts()
{
    // The table is built once, on the first call; a function-local static is initialised exactly
    // once even with concurrent callers. Ids missing here end as "?" in LTxt.
    static const QHash<int, QString> texts{
        {1022, QStringLiteral("Type")},
        {1025, QStringLiteral("Name")},
        {1026, QStringLiteral("Param Value")},
        {1029, QStringLiteral("Delete Current Sheet")},
        {1300, QStringLiteral("Property")},
        {1301, QStringLiteral("Object Explorer")},
        {1302, QStringLiteral("Data Tree")},
        {1309, QStringLiteral("Zorvek18 Param's")},
        {1310, QStringLiteral("HTML")},
        {1311, QStringLiteral("Data Sources")},
        {1312, QStringLiteral("View Sheets")},
        {1313, QStringLiteral("Distributions")},
        {1314, QStringLiteral("Default Propertys")},
        {1315, QStringLiteral("New")},
        {1316, QStringLiteral("Sheet")},
        {1317, QStringLiteral("Data Source")},
        {1318, QStringLiteral("Step")},
        {1319, QStringLiteral("Distribution")},
        {1320, QStringLiteral("Not Uniq Param Name")},
        {1321, QStringLiteral("Not Uniq Sheet Name ")},
        {1322, QStringLiteral("Not Uniq Distrib Name")},
        {1323, QStringLiteral("Delete Item")},
        {1324, QStringLiteral("Are Your Sure to delete item?")},
        {1325, QStringLiteral("Delete")},
        {1326, QStringLiteral("New Item")},
        {1327, QStringLiteral("New Child Item")},
        {1328, QStringLiteral("Run Task")},
        {1329, QStringLiteral("Creating View")},
        {1330, QStringLiteral("Zorvek18 Param")},
        {1331, QStringLiteral("Current Document was changed; Save document?")},
        {1332, QStringLiteral("Saving Document")},
        {1333, QStringLiteral("Title")},
    };
    return texts;
}

// Without a language file no key is made: a large document holds thousands of
// properties.
void retitle(QString& shown, const QString& registered, const QString& prefix, const QString& name)
{
    const QString text =
        theApp.m_mapLangText.isEmpty() ? QString() : theApp.m_mapLangText.value(prefix + name);
    // An empty translation counts as absent. For example, with no entry under "P_" plus a
    // property's name, the property shows its m_strTitleOrig again.
    shown = text.isEmpty() ? registered : text;
}
}

QString LTxtById(int id)
{
    // Unlike LTxt, there is no English fallback here.
    return theApp.m_mapLangText.value(QString::number(id));
}

QString LTxtByKey(const QString& prefix, int number)
{
    // Example: prefix "T_" and number 3 read key "T_3", while number -1 reads key "T_" alone.
    return theApp.m_mapLangText.value(number < 0 ? prefix : prefix + QString::number(number));
}

QString LTxt(int id)
{
    // constFind separates an entry that maps to an empty text from a missing one. The empty text
    // is returned as it stands; only a missing key falls back to English.
    const auto translated = theApp.m_mapLangText.constFind(QString::number(id));
    if (translated != theApp.m_mapLangText.constEnd())
        return *translated;
    return englishTexts().value(id, QStringLiteral("?"));
}

void TranslatePropRes(int owner)
{
    // Only a three-character language code leads to re-titling; any other length, including empty,
    // leaves every title as it is.
    if (theApp.m_strLang.size() != 3)
        return;
    // An index outside the plug-in list gives an empty code. Its prefixes then become "_C_" and
    // "_P_". For a plug-in whose code is "ABC", they are "ABC_C_" and "ABC_P_".
    const QString code = owner < 0 || owner >= theApp.m_arPlugIns.size()
                             ? QString()
                             : theApp.m_arPlugIns[owner]->m_strCode;
    const QString comboPrefix = owner < 0 ? QStringLiteral("C_") : code + QStringLiteral("_C_");
    const QString propPrefix = owner < 0 ? QStringLiteral("P_") : code + QStringLiteral("_P_");

    for (CBICombos* combo : std::as_const(theApp.m_arCombos))
        if (combo->m_nPlugIn == owner)
            retitle(combo->m_strTitle, combo->m_strTitleOrig, comboPrefix, combo->m_strKey);
    // Main properties and groups are re-titled only for the program itself (owner -1). Main
    // properties are further limited to those whose m_nPlugIn is -1.
    if (owner < 0)
        for (CBInfoProp* prop : std::as_const(theApp.m_arMainProps))
            if (prop->m_nPlugIn == -1)
                retitle(prop->m_strTitle, prop->m_strTitleOrig, QStringLiteral("M_"), prop->m_strName);
    // Type properties are matched by owner, so each plug-in re-titles only what it registered.
    for (CBInfoProp* prop : std::as_const(theApp.m_arTypeProps))
        if (prop->m_nPlugIn == owner)
            retitle(prop->m_strTitle, prop->m_strTitleOrig, propPrefix, prop->m_strName);
    // Groups are keyed by their index in decimal; for example, group 4 reads "G_4".
    if (owner < 0)
        for (CBInfoPropGrps* group : std::as_const(theApp.m_arPropGrps))
            retitle(group->m_strTitle, group->m_strTitleOrig, QStringLiteral("G_"),
                    QString::number(group->m_nIndex));
}
