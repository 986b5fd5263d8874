#include "designer/namecheck.h"

#include "model/app/zorvekapp.h"
#include "model/objects/binfoact.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/app/uitext.h"

namespace {
enum Text { TEXT_NOT_UNIQ_PARAM = 1320, TEXT_NOT_UNIQ_SHEET = 1321, TEXT_NOT_UNIQ_DISTRIB = 1322 };

// Whether an object of `objects` other than the one named by `prop` is called `name`;
// `counts` picks the objects that share a name space.
template <typename T, typename Counts>
bool otherNamed(const QList<T*>& objects, const CBInfoProp* prop, const QString& name, Counts counts)
{
    for (const T* object : objects)
        if (&object->m_propName != prop && counts(object) && object->m_propName.m_strValue.trimmed() == name)
            return true;
    return false;
}

template <typename T>
const T* ownerOf(const QList<T*>& objects, const CBInfoProp* prop)
{
    for (const T* object : objects)
        if (&object->m_propName == prop)
            return object;
    return nullptr;
}

QString notUnique(int text, const QString& name)
{
    return LTxt(text).trimmed() + QStringLiteral(" '%1'").arg(name);
}
}

QString NameRefusal(char mode, const CBInfoProp* prop, const QString& given)
{
    if (prop->m_strName != QLatin1String("Name"))
        return {};
    const auto any = [](const auto*) { return true; };
    // The reader trims what it reads: "A " would come back as "A".
    const QString name = given.trimmed();
    bool ours = false;
    QString duplicate;
    switch (mode) {
    case 'S':
        ours = ownerOf(theApp.m_arSheets, prop);
        if (otherNamed(theApp.m_arSheets, prop, name, any))
            duplicate = notUnique(TEXT_NOT_UNIQ_SHEET, name);
        break;
    case 'D':
        ours = ownerOf(theApp.m_arDSs, prop);
        if (otherNamed(theApp.m_arDSs, prop, name, any))
            duplicate = QStringLiteral("Not Uniq Combo Value = '%1'").arg(name);
        break;
    case 'W':
        ours = ownerOf(theApp.m_arPrms, prop);
        if (otherNamed(theApp.m_arPrms, prop, name, any))
            duplicate = notUnique(TEXT_NOT_UNIQ_PARAM, name);
        break;
    case 'T':
        // A batch run names a distribution; steps are found through their distribution.
        if (const CBInfoAct* act = ownerOf(theApp.m_arActs, prop)) {
            ours = true;
            if (!act->m_pParent &&
                otherNamed(theApp.m_arActs, prop, name, [](const CBInfoAct* other) { return !other->m_pParent; }))
                duplicate = notUnique(TEXT_NOT_UNIQ_DISTRIB, name);
        }
        break;
    default: break;
    }
    if (!ours)
        return {};
    if (name.isEmpty())
        return QStringLiteral("A name cannot be empty.");
    return duplicate;
}
