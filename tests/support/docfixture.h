/*
 * DocFixture builds on AppFixture: SetUp registers types and plug-ins, then builds a CMainFrame
 * and resets its document, so the add helpers can link new objects into theApp's lists and the
 * frame's default sheet. Each helper allocates an object with a fixed constructor argument, names
 * it, selects its type through PrepareNewCombo so its property list gets that type's defaults, and
 * appends it to the matching theApp list. TearDown drops the frame before the base clears theApp.
 */
#pragma once
// A registered application with a reset document, and helpers that build report
// objects the way the designer does.

#include <memory>

#include "model/objects/binfods.h"
#include "model/objects/binfoprm.h"
#include "model/objects/binfosheet.h"
#include "model/document/mainframe.h"
#include "model/props/typeregistry.h"
#include "model/app/zorvekapp.h"
#include "model/objects/binfoact.h"
#include "support/appfixture.h"
#include "support/filebytes.h"
#include "support/qtprint.h"

class DocFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // Registration comes before the frame is built, so the types and plug-ins are in place
        // when InitZVK runs.
        Register();
        frame = std::make_unique<CMainFrame>();
        frame->InitZVK();
    }
    void TearDown() override
    {
        // The frame goes first, while theApp still holds the objects that the base TearDown then
        // clears.
        frame.reset();
        AppFixture::TearDown();
    }

    static CBInfoProp* prop(PropList& list, const char* key)
    {
        CBInfoProp* found = FindPropByName(QString::fromLatin1(key), &list);
        // A missing key fails the test but still returns null, which set then skips.
        EXPECT_TRUE(found) << key;
        return found;
    }
    static void set(PropList& list, const char* key, const QString& value)
    {
        if (CBInfoProp* p = prop(list, key))
            p->m_strValue = value;
    }
    // Selects `type` with its properties at their defaults.
    static void selectType(CBInfoProp& typeProp, PropList& list, const QString& type)
    {
        typeProp.m_strValue = type;
        PrepareNewCombo(&typeProp, &list, true);
    }

    CBInfoDS* addDS(const QString& name, const QString& type)
    {
        auto* ds = new CBInfoDS(4);
        ds->m_propName.m_strValue = name;
        selectType(ds->m_propType, ds->m_arProps, type);
        // The name is also entered into the LIST_DS_NAMES combo list, besides being appended to
        // theApp's list.
        AddComboValue(LIST_DS_NAMES, name, QString(), -1);
        theApp.m_arDSs.append(ds);
        return ds;
    }
    CBInfoSheet* addSheet(const QString& name, const QString& ds)
    {
        auto* sheet = new CBInfoSheet(2);
        sheet->m_propName.m_strValue = name;
        sheet->m_propDS.m_strValue = ds;
        selectType(sheet->m_propView, sheet->m_arProps, QStringLiteral("GRID"));
        sheet->m_propVisible.m_strValue = QStringLiteral("1");
        theApp.m_arSheets.append(sheet);
        return sheet;
    }
    CBInfoGCols* addColumn(CBInfoSheet* sheet, const QString& id, const QString& name,
                           const QString& type)
    {
        auto* column = new CBInfoGCols(3);
        column->m_strColID = id;
        column->m_propName.m_strValue = name;
        selectType(column->m_propType, column->m_arProps, type);
        sheet->m_arGCols.append(column);
        return column;
    }
    CBInfoPrm* addParam(const QString& name, const QString& type)
    {
        auto* prm = new CBInfoPrm(5);
        prm->m_propName.m_strValue = name;
        selectType(prm->m_propType, prm->m_arProps, type);
        prm->m_propVisible.m_strValue = QStringLiteral("1");
        // The loop relies on m_arProps holding at least ten entries once selectType has run.
        for (qsizetype i = 5; i < 10; ++i)  // the layout properties
            prm->m_arProps[i]->m_strValue = prm->m_arProps[i]->m_strDefault;
        prm->m_propValue.m_strTitle = name;
        theApp.m_arPrms.append(prm);
        // The default sheet gets a pointer to the parameter's value property, so both refer to the
        // same object.
        frame->m_pDefSheet->m_arProps.append(&prm->m_propValue);
        return prm;
    }
    // A step when `parent` is given, else a distribution (which has no type).
    CBInfoAct* addAct(const QString& name, CBInfoAct* parent = nullptr,
                      const QString& type = QString())
    {
        auto* act = new CBInfoAct(1);
        act->m_propName.m_strValue = name;
        act->m_pParent = parent;
        // A distribution drops its type property from the list; HTML and HTMFile steps get the
        // type string without PrepareNewCombo, so their properties stay as the constructor made
        // them.
        if (!parent)
            act->m_arProps.removeOne(&act->m_propType);
        else if (type == QLatin1String("HTML") || type == QLatin1String("HTMFile"))
            act->m_propType.m_strValue = type;
        else
            selectType(act->m_propType, act->m_arProps, type);
        theApp.m_arActs.append(act);
        return act;
    }

    QString path(const QString& name) const { return dataDir() + name; }
    static QByteArray read(const QString& file) { return FileBytes(file); }
    static void write(const QString& file, const QByteArray& bytes) { WriteFileBytes(file, bytes); }
    // Resets the document and reads `file` as the Open command does.
    int reopen(const QString& file)
    {
        // InitZVK with the file resets the document before SerializeXML reads it; the caller gets
        // SerializeXML's return code.
        frame->InitZVK(file);
        return frame->SerializeXML(file, 0);
    }

    std::unique_ptr<CMainFrame> frame;
};
