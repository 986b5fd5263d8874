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

// Why `name` cannot be the name of the object of `objects` whose name is `prop`;
// empty when it can or when none of them is named by `prop`.
template <typename T, typename Counts>
QString refusalAmong(const QList<T*>& objects, const CBInfoProp* prop, const QString& name,
                     const QString& duplicate, Counts counts)
{
    const T* owner = ownerOf(objects, prop);
    if (!owner)
        return {};
    if (name.isEmpty())
        return QStringLiteral("A name cannot be empty.");
    return counts(owner) && otherNamed(objects, prop, name, counts) ? duplicate : QString();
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
    switch (mode) {
    case 'S': return refusalAmong(theApp.m_arSheets, prop, name, notUnique(TEXT_NOT_UNIQ_SHEET, name), any);
    case 'D':
        return refusalAmong(theApp.m_arDSs, prop, name, QStringLiteral("Not Uniq Combo Value = '%1'").arg(name),
                            any);
    case 'W': return refusalAmong(theApp.m_arPrms, prop, name, notUnique(TEXT_NOT_UNIQ_PARAM, name), any);
    case 'T':
        // A batch run names a distribution; steps are found through their distribution.
        return refusalAmong(theApp.m_arActs, prop, name, notUnique(TEXT_NOT_UNIQ_DISTRIB, name),
                            [](const CBInfoAct* act) { return !act->m_pParent; });
    default: return {};
    }
}
