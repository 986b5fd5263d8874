#include "model/props/options.h"

#include "model/app/appfolders.h"
#include "model/props/binfoprop.h"
#include "model/app/zorvekapp.h"

namespace {
// 45 bytes, as the stored form has always used; a site may set its own.
constexpr char kDefaultScrambleKey[] = "Qm-Zorvek18/rep.opts:7c41e9b2d05f83a6;xK#pW!u";
static_assert(sizeof(kDefaultScrambleKey) - 1 == 45);

QString settingsKey(const CBInfoProp& option)
{
    // Group 0 options live in the "General" section (the INI root); the rest in the
    // application's own section.
    return option.m_nGroup == 0 ? option.m_strName : QStringLiteral("Zorvek18/") + option.m_strName;
}
}

QByteArray XorScramble(const QByteArray& value)
{
    QByteArray key = OpenSettings()->value(QStringLiteral("ScrambleKey")).toByteArray();
    if (key.isEmpty())
        key = QByteArray(kDefaultScrambleKey);
    QByteArray out(value.size(), '\0');
    for (qsizetype i = 0; i < value.size(); ++i)
        out[i] = char(value[i] ^ key[i % key.size()]);
    return out;
}

QString ScrambleToLetters(const QByteArray& value)
{
    QString letters;
    letters.reserve(value.size() * 2);
    for (const char byte : XorScramble(value)) {
        const auto b = static_cast<unsigned char>(byte);
        letters += QChar(u'A' + (b & 0x0F));
        letters += QChar(u'A' + (b >> 4));
    }
    return letters;
}

namespace {
// Writes the option by the first of its flags that says how; false when the store
// already holds that value (or the option is not stored), so an unchanged store keeps
// its file untouched.
bool storeOption(QSettings& settings, const CBInfoProp& option)
{
    if (!option.IsStored())
        return false;
    QVariant value;
    if (option.m_nFlags & PROP_INT)
        value = option.m_nValue;
    else if (option.m_nFlags & PROP_STRING)
        value = option.m_strValue;
    else if (option.m_nFlags & PROP_SCRAMBLED)
        value = ScrambleToLetters(option.m_strValue.toUtf8());
    else
        return false;
    const QString key = settingsKey(option);
    if (settings.contains(key) && settings.value(key).toString() == value.toString())
        return false;
    settings.setValue(key, value);
    return true;
}

void copyToRegistered(const CBInfoProp& option)
{
    for (CBInfoProp* registered : theApp.m_arOptions) {
        if (registered->m_strName == option.m_strName) {
            registered->m_nValue = option.m_nValue;
            break;
        }
    }
}
}

void SaveOption(CBInfoProp* option)
{
    if (option->IsStored()) {
        auto settings = OpenSettings();
        if (storeOption(*settings, *option))
            RestrictSettingsFile(*settings);
    }
    copyToRegistered(*option);
}

void SaveOptions(char mode)
{
    if (mode != 'P')
        return;
    // One write for all of them, and none when nothing is missing or changed.
    auto settings = OpenSettings();
    bool changed = false;
    for (const CBInfoProp* option : theApp.m_arOptions) {
        changed = storeOption(*settings, *option) || changed;
        copyToRegistered(*option);
    }
    if (changed)
        RestrictSettingsFile(*settings);
}

void LoadOptions()
{
    auto settings = OpenSettings();
    for (CBInfoProp* option : theApp.m_arOptions)
        option->m_strValue = settings->value(settingsKey(*option), option->m_strDefault).toString();
}
