// The report document file (".zvk"): every stored property of every object becomes
// one element named after its key, so properties that plug-ins register travel
// without code of their own.

#include <QFile>
#include <QHash>
#include <algorithm>
#include <optional>

#include "model/app/doctrust.h"
#include "model/expr/atoi.h"
#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/document/docpath.h"
#include "model/document/mainframe.h"
#include "model/props/mdxdimitem.h"
#include "model/props/typeregistry.h"
#include "model/app/uiservices.h"
#include "model/app/uitext.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfoact.h"
#include "model/app/repplugin.h"

namespace {
const QString kRoot = QStringLiteral("root");

bool isWritten(const CBInfoProp* prop)
{
    return prop->IsStored() && !prop->m_strValue.isEmpty();
}

// Step types that only documents carry: list 5 does not offer them, so selecting them
// there would empty the type and the step would lose it.
bool isDocumentStepType(const CBInfoProp* prop, const QString& value)
{
    return prop->m_strName == QLatin1String("AType") &&
           (value == QLatin1String("HTML") || value == QLatin1String("HTMFile"));
}

// A report: its root holds one of the objects a report is made of; or it is the bare
// root element a report starts as. Another XML file is not the program's to replace.
bool holdsReport(const CXmlElement* root)
{
    static const QLatin1String objects[] = {QLatin1String("DS"), QLatin1String("DSs"),
                                            QLatin1String("ACT"), QLatin1String("SHEET"),
                                            QLatin1String("PRM"), QLatin1String("PRMs")};
    if (root->m_listChildren.isEmpty())
        return root->m_strName == kRoot && root->m_strData.isEmpty() &&
               root->m_strAttributes.isEmpty();
    return std::any_of(root->m_listChildren.cbegin(), root->m_listChildren.cend(),
                       [](const CXmlElement* child) {
                           return std::find(std::begin(objects), std::end(objects),
                                            child->m_strName) != std::end(objects);
                       });
}

bool sameKey(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

void addKept(CXmlDocument& xml, CXmlElement* parent, const KeptElement& kept)
{
    CXmlElement* element = xml.AddElement(parent, kept.name, kept.data, kept.attributes);
    for (const KeptElement& child : kept.children)
        addKept(xml, element, child);
}

// A kept element goes where its property stands when that property has no value of its
// own; the others follow the properties, in the order they were read.
void addProps(CXmlDocument& xml, CXmlElement* parent, const PropList& list,
              const KeptElements& kept = {}, const CBInfoProp* skip = nullptr, bool filters = false)
{
    QList<bool> placed(kept.size(), false);
    for (const CBInfoProp* prop : list) {
        if (prop == skip)
            continue;
        if (!isWritten(prop)) {
            for (qsizetype k = 0; prop->IsStored() && k < kept.size(); ++k)
                if (!placed[k] && sameKey(kept[k].name, prop->m_strName)) {
                    addKept(xml, parent, kept[k]);
                    placed[k] = true;
                    break;
                }
            continue;
        }
        QString attributes;
        if (filters && prop->m_strName.startsWith(QLatin1String("MDX")) &&
            !prop->m_strDefault.isEmpty())
            attributes = CXmlDocument::Attribute(QStringLiteral("Filter"), prop->m_strDefault);
        xml.AddElement(parent, prop->m_strName, prop->m_strValue, attributes);
    }
    for (qsizetype k = 0; k < kept.size(); ++k) {
        if (placed[k])
            continue;
        const bool taken = std::any_of(list.cbegin(), list.cend(), [&](const CBInfoProp* prop) {
            return prop != skip && isWritten(prop) && sameKey(prop->m_strName, kept[k].name);
        });
        if (!taken)
            addKept(xml, parent, kept[k]);
    }
}

KeptElement keptCopy(const CXmlElement* element)
{
    KeptElement kept{element->m_strName, element->m_strData, element->m_strAttributes, {}};
    for (const CXmlElement* child : element->m_listChildren)
        kept.children << keptCopy(child);
    return kept;
}

// Whether reading gave `prop` the text of the element: a value now, or, for a list that
// is filled later (a cube, a table, a bound property), a default that code takes up.
bool took(const CBInfoProp* prop)
{
    return !prop->m_strValue.isEmpty() ||
           (prop->m_nKind == KIND_COMBO && prop->m_dwData == quintptr(LIST_RUNTIME) &&
            !prop->m_strDefault.isEmpty());
}

// The children of `element` that no stored property of `list` took (only the first
// child of a name is read), less those the reader handles itself (`handled` names them
// or, ending in "*", begins them).
KeptElements unclaimed(const CXmlElement* element, const PropList& list,
                       std::initializer_list<QLatin1String> handled)
{
    KeptElements kept;
    const QList<CXmlElement*>& children = element->m_listChildren;
    for (qsizetype i = 0; i < children.size(); ++i) {
        const QString& name = children[i]->m_strName;
        const bool known = std::any_of(handled.begin(), handled.end(), [&name](QLatin1String h) {
            return h.endsWith(u'*') ? name.startsWith(h.chopped(1), Qt::CaseInsensitive)
                                    : sameKey(name, h);
        });
        if (known)
            continue;
        bool first = true;
        for (qsizetype j = 0; j < i && first; ++j)
            first = !sameKey(children[j]->m_strName, name);
        const auto prop = std::find_if(list.cbegin(), list.cend(), [&name](const CBInfoProp* p) {
            return p->IsStored() && sameKey(p->m_strName, name);
        });
        if (!first || prop == list.cend() || !took(*prop))
            kept << keptCopy(children[i]);
    }
    return kept;
}

// The text by which a parameter names the property it is bound to.
QString referenceText(const CBInfoProp* bound)
{
    for (qsizetype i = 0; i < theApp.m_arDSs.size(); ++i) {
        const qsizetype j = theApp.m_arDSs[i]->m_arProps.indexOf(bound);
        if (j >= 0)
            return QStringLiteral("{D.%1.%2}").arg(i + 1).arg(j + 1);
    }
    for (qsizetype i = 0; i < theApp.m_arSheets.size(); ++i) {
        const CBInfoSheet* sheet = theApp.m_arSheets[i];
        const qsizetype j = sheet->m_arProps.indexOf(bound);
        if (j >= 0)
            return QStringLiteral("{S.%1.%2}").arg(i + 1).arg(j + 1);
        for (qsizetype k = 0; k < sheet->m_arGCols.size(); ++k) {
            const qsizetype n = sheet->m_arGCols[k]->m_arProps.indexOf(bound);
            if (n >= 0)
                return QStringLiteral("{C.%1.%2.%3}").arg(i + 1).arg(k + 1).arg(n + 1);
        }
    }
    return QString();
}

void addColumns(CXmlDocument& xml, CXmlElement* sheetElement, const CBInfoSheet* sheet)
{
    CXmlElement* columns = xml.AddElement(sheetElement, QStringLiteral("GCols"));
    for (const CBInfoGCols* column : sheet->m_arGCols) {
        const QString& name = column->m_propName.m_strValue;
        const QString& type = column->m_propType.m_strValue;
        // An untouched column has nothing to keep.
        if (type.isEmpty() || name.isEmpty() ||
            (name == column->m_propName.m_strDefault && type == QLatin1String("DEF")))
            continue;
        QString attributes;
        for (const CBInfoProp* prop : column->m_arProps)
            if (isWritten(prop))
                attributes += CXmlDocument::Attribute(prop->m_strName, prop->m_strValue) + u' ';
        xml.AddElement(columns, u'C' + column->m_strColID, QString(), attributes);
    }
}
}

int CMainFrame::SerializeXML(const QString& path, int save)
{
    return save ? WriteDocument(ResolveDocumentPath(path)) : ReadDocument(path);
}

int CMainFrame::WriteDocument(const QString& path)
{
    m_xmlDoc.Clear();
    CXmlElement* root = m_xmlDoc.GetRootElement();
    root->m_strName = kRoot;
    m_xmlDoc.m_strHeader =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\" standalone=\"yes\"?>");

    for (const CBInfoDS* ds : std::as_const(theApp.m_arDSs)) {
        CXmlElement* element =
            m_xmlDoc.AddElement(root, QStringLiteral("DS"), ds->m_propName.m_strValue);
        // An MDX query built from the member lists is not stored.
        const CBInfoProp* bQ = FindPropByName(QStringLiteral("bQ"), &ds->m_arProps);
        const CBInfoProp* skip =
            bQ && bQ->m_strValue == QLatin1String("0") ? &ds->m_propQuery : nullptr;
        addProps(m_xmlDoc, element, ds->m_arProps, ds->m_arKept, skip, true);
    }

    for (qsizetype i = 0; i < theApp.m_arActs.size(); ++i)
        theApp.m_arActs[i]->m_propName.m_nValue = int(i);
    for (const CBInfoAct* act : std::as_const(theApp.m_arActs)) {
        CXmlElement* element =
            m_xmlDoc.AddElement(root, QStringLiteral("ACT"), act->m_propName.m_strValue);
        if (act->m_pParent)
            m_xmlDoc.AddElement(element, QStringLiteral("ActParent"),
                                QString::number(act->m_pParent->m_propName.m_nValue));
        addProps(m_xmlDoc, element, act->m_arProps, act->m_arKept);
    }

    QList<CBInfoSheet*> sheets = theApp.m_arSheets;
    if (m_pDefSheet)
        sheets.prepend(m_pDefSheet);
    for (const CBInfoSheet* sheet : std::as_const(sheets)) {
        CXmlElement* element =
            m_xmlDoc.AddElement(root, QStringLiteral("SHEET"), sheet->m_propName.m_strValue);
        addProps(m_xmlDoc, element, sheet->m_arProps, sheet->m_arKept);
        if (!sheet->m_arGCols.isEmpty())
            addColumns(m_xmlDoc, element, sheet);
    }

    for (CBInfoPrm* prm : std::as_const(theApp.m_arPrms)) {
        CXmlElement* element =
            m_xmlDoc.AddElement(root, QStringLiteral("PRM"), prm->m_propName.m_strValue);
        if (prm->m_propValue.m_nKind == KIND_REFERENCE) {
            if (CBInfoProp* choice = prm->GetPropByName(QStringLiteral("cprop")))
                choice->m_strValue =
                    referenceText(reinterpret_cast<CBInfoProp*>(prm->m_propValue.m_dwCombo));
        }
        addProps(m_xmlDoc, element, prm->m_arProps, prm->m_arKept);
    }

    QByteArray written;
    if (!m_xmlDoc.Save(path, &written)) {
        Ui().MessageBox(QStringLiteral("Cannot save file ") + path + QStringLiteral(" !\n") +
                            m_xmlDoc.ErrorString(),
                        UiServices::Ok, UiServices::Error);
        return 0;
    }
    // What the user saves from the designer is the user's own: it opens with its data.
    DocumentSaved(path, written);
    m_bModified = 0;
    return 1;
}

int CMainFrame::ReadDocument(const QString& given)
{
    QStringList tried;
    const QString path = FindDocument(given, &tried);
    // A document that was not read has no file: the caption no longer names it, also
    // while the box says why.
    if (!QFile(path).open(QIODevice::ReadOnly)) {
        theApp.m_strDocPath.clear();
        Ui().MessageBox(QStringLiteral("Cannot open file ") + DocumentPlaces(given, tried) +
                            QStringLiteral(" !"),
                        UiServices::Ok, UiServices::Error);
        return 0;
    }
    m_xmlDoc.Clear();
    // Read once: the bytes trusted are the bytes the document is made from.
    std::optional<QByteArray> bytes;
    bool loaded = m_xmlDoc.Load(path, &bytes);
    // Nothing of another XML file is read: its root holds no object of a report.
    CXmlElement* root = m_xmlDoc.GetRootElement();
    QString unread;
    if (loaded && !holdsReport(root)) {
        unread = QStringLiteral("the file holds no report");
        loaded = false;
    } else if (!loaded) {
        unread = m_xmlDoc.ErrorString();
    }
    // What was read is not the file: a save must not replace it unasked, so the
    // document has no file and its first save asks where to go.
    if (!loaded) {
        theApp.m_strDocPath.clear();
        Ui().MessageBox(QStringLiteral("Cannot open XML file %1").arg(path) + u'\n' + unread, UiServices::Ok,
                        UiServices::Error);
    }
    // Before anything of it connects or reads.
    DecideDocumentData(path, bytes);

    std::optional<ComboLookupScope> comboLookup(std::in_place);
    for (CXmlElement* child = m_xmlDoc.GetFirstChild(root); child;
         child = m_xmlDoc.GetNextChild(root)) {
        const QString& tag = child->m_strName;
        if (tag == QLatin1String("DS") || tag == QLatin1String("DSs")) {
            auto* ds = new CBInfoDS(4);
            ReadProps(child, &ds->m_arProps, false);
            const QString name = ds->m_propName.m_strValue;
            if (name.isEmpty()) {
                delete ds;
                continue;
            }
            CBInfoProp* bQ = ds->GetPropByName(QStringLiteral("bQ"));
            if (bQ && bQ->m_nValue == 0) {
                for (const char* list : {"MDXC", "MDXR", "MDXD", "MDXF"})
                    GetMDXProps(child, QString::fromLatin1(list), bQ, &ds->m_arProps);
            }
            // Member lists beside a query typed by hand are dropped on purpose.
            ds->m_arKept = unclaimed(child, ds->m_arProps, {QLatin1String("MDX*")});
            theApp.m_arDSs.append(ds);
            if (AddComboValue(LIST_DS_NAMES, name, QString(), -1) &&
                ds->m_propType.m_strValue.isEmpty())
                Ui().MessageBox(
                    QStringLiteral(
                        "Unknown Type <%1> for DS = <%2>;\nthe necessary PlugIn can not be loaded")
                        .arg(m_strLastType, name));
        } else if (tag == QLatin1String("PRM") || tag == QLatin1String("PRMs")) {
            auto* prm = new CBInfoPrm(5);
            ReadProps(child, &prm->m_arProps, false);
            prm->m_arKept = unclaimed(child, prm->m_arProps, {});
            theApp.m_arPrms.append(prm);
            // Substitution finds parameter values among the root sheet's properties.
            prm->m_propValue.m_strTitle = prm->m_propName.m_strValue;
            if (m_pDefSheet)
                m_pDefSheet->m_arProps.append(&prm->m_propValue);
        } else if (tag == QLatin1String("ACT")) {
            auto* act = new CBInfoAct(1);
            ReadProps(child, &act->m_arProps, false);
            const CXmlElement* parent = m_xmlDoc.FindElement(child, QStringLiteral("ActParent"));
            const int index =
                parent && !parent->m_strData.isEmpty() ? CAtoi(parent->m_strData) : -1;
            if (index >= 0 && index < theApp.m_arActs.size())
                act->m_pParent = theApp.m_arActs[index];
            else
                act->m_arProps.removeOne(&act->m_propType);  // a distribution has no type
            act->m_arKept = unclaimed(child, act->m_arProps, {QLatin1String("ActParent")});
            theApp.m_arActs.append(act);
        } else if (tag == QLatin1String("SHEET")) {
            const CXmlElement* name = m_xmlDoc.FindElement(child, QStringLiteral("Name"));
            if (!name || name->m_strData.isEmpty()) {
                // The report root sheet; its parameter values come with the parameters.
                if (m_pDefSheet) {
                    m_pCurSheet = m_pDefSheet;
                    ReadProps(child, &m_pDefSheet->m_arProps, false);
                }
                continue;
            }
            auto* sheet = new CBInfoSheet(2);
            m_pCurSheet = sheet;
            ReadProps(child, &sheet->m_arProps, false);
            sheet->m_arKept = unclaimed(child, sheet->m_arProps, {QLatin1String("GCols")});
            if (CXmlElement* columns = m_xmlDoc.FindElement(child, QStringLiteral("GCols"))) {
                for (CXmlElement* c = m_xmlDoc.GetFirstChild(columns); c;
                     c = m_xmlDoc.GetNextChild(columns)) {
                    auto* column = new CBInfoGCols(3);
                    sheet->m_arGCols.append(column);
                    column->m_strColID = c->m_strName.mid(1);
                    ReadProps(c, &column->m_arProps, true);
                }
            }
            if (sheet->m_propView.m_strValue.isEmpty())
                Ui().MessageBox(QStringLiteral("Unknown View Type <%1> for Sheet = <%2>;\nthe "
                                               "necessary PlugIn can be not loaded")
                                    .arg(m_strLastType, sheet->m_propName.m_strValue));
            theApp.m_arSheets.append(sheet);
        }
    }

    // Plug-ins that make views may change the lists.
    comboLookup.reset();

    // Each sheet's data source (for the view, and again as the grid loads) by its name
    // while no plug-in has made a view, which may change the data sources.
    std::optional<DataSourceIndexScope> byName;
    byName.emplace();
    for (CBInfoSheet* sheet : std::as_const(theApp.m_arSheets)) {
        m_pCurSheet = sheet;
        CreateViewDS(sheet, sheet->GetDS());
        if (OwnerPlugIn(sheet->m_propView) >= 0)
            byName.reset();
    }
    byName.reset();
    comboLookup.emplace();  // one index for the pick lists of all parameters
    for (CBInfoPrm* prm : std::as_const(theApp.m_arPrms))
        prm->WraperParam(false);
    comboLookup.reset();
    Ui().FillExplorer(false);
    TranslatePropRes(-1);
    for (qsizetype i = 0; i < theApp.m_arPlugIns.size(); ++i)
        TranslatePropRes(int(i));
    HTMLRefresh();
    if (m_pDefSheet)
        m_pDefSheet->ShowProp();
    return loaded ? 1 : 0;
}

void CMainFrame::ReadProps(CXmlElement* element, PropList* list, bool fromAttributes)
{
    // Reading a type property appends its type's properties, which this pass reads too.
    for (qsizetype i = 0; i < list->size(); ++i)
        WraperProp(element, list, int(i), fromAttributes);
}

CBInfoProp* CMainFrame::WraperProp(CXmlElement* element, PropList* list, int index,
                                   bool fromAttributes)
{
    CBInfoProp* prop = list->at(index);
    if (!prop->IsStored())
        return prop;
    QString value;
    if (fromAttributes)
        value = element->GetAttribute(prop->m_strName);
    else if (const CXmlElement* child = m_xmlDoc.FindElement(element, prop->m_strName))
        value = child->m_strData;
    if (value.isEmpty())
        value = prop->m_strDefault;
    if (prop->m_nFlags & PROP_INT)
        prop->m_nValue = CAtoi(value);
    // Queries keep the line ends they were typed with; the loader dropped the CRs.
    if (prop->m_strName == QLatin1String("Qry"))
        value.replace(u'\n', QLatin1String("\r\n"));
    prop->m_strValue = value;
    if (prop->m_nKind == KIND_COMBO) {
        if (prop->m_strName == QLatin1String("tpDS") || prop->m_strName == QLatin1String("tpVW"))
            m_strLastType = value;
        if (!isDocumentStepType(prop, value))
            PrepareNewCombo(prop, list, false);
    }
    return prop;
}

void CMainFrame::GetMDXProps(CXmlElement* element, const QString& tag, CBInfoProp* bQ,
                             PropList* list)
{
    for (CXmlElement* child = m_xmlDoc.FindElement(element, tag); child;
         child = m_xmlDoc.FindNextElement(element)) {
        auto* prop = new CBInfoProp(bQ->m_pOwner, bQ->m_nGroup, tag, tag, QString(), 0, KIND_TEXT,
                                    0, 0, 0, -1);
        prop->m_strValue = child->m_strData;
        if (tag == QLatin1String("MDXD")) {
            prop->m_nFlags |= PROP_READONLY;
        } else {
            prop->m_nKind = KIND_MEMBERS;
            auto* item = new CMDXDimItem;
            item->m_pProp = prop;
            m_arMdxItems.append(item);
            prop->m_dwData = reinterpret_cast<quintptr>(item);
            prop->m_strDefault = child->GetAttribute(QStringLiteral("Filter"));
        }
        theApp.m_arTypeProps.append(prop);
        list->append(prop);
    }
}

bool SaveDocument(const QString& path)
{
    if (!g_pMainFrame)
        return false;
    return path.isEmpty() ? g_pMainFrame->Save() : g_pMainFrame->SaveAs(path);
}
