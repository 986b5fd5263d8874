#pragma once
// A registered application with one "GRID" sheet on an "SQL" data source, and its
// grid view holding a grid that the test fills by hand.

#include <initializer_list>
#include <memory>

#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "model/props/typeregistry.h"
#include "model/app/zorvekapp.h"
#include "output/gridbase.h"
#include "output/gridview.h"
#include "support/appfixture.h"

class GridFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Register();
        ds = std::make_unique<CBInfoDS>(4);
        ds->m_propName.m_strValue = "Sales";
        ds->m_propType.m_strValue = "SQL";
        theApp.m_arDSs.append(ds.get());
        sheet = std::make_unique<CBInfoSheet>(2);
        sheet->m_propName.m_strValue = "Sheet";
        sheet->m_propDS.m_strValue = "Sales";
        sheet->m_propView.m_strValue = "GRID";
        PrepareNewCombo(&sheet->m_propView, &sheet->m_arProps, true);
        theApp.m_arSheets.append(sheet.get());
        view = std::make_unique<CGridView>(sheet.get());
        view->m_pGridCtrl = new CGridBase;
        grid = view->m_pGridCtrl;
        grid->m_pSheet = sheet.get();
        grid->ApplyProps();
    }

    void TearDown() override
    {
        view.reset();
        MainPropsRemoval removal;
        qDeleteAll(sheet->m_arGCols);
        sheet.reset();
        ds.reset();
        AppFixture::TearDown();
    }

    void SetSheetProp(const char* key, const QString& value)
    {
        CBInfoProp* prop = sheet->GetPropByName(QString::fromLatin1(key));
        ASSERT_NE(prop, nullptr) << key;
        prop->m_strValue = value;
        grid->ApplyProp(prop);
    }

    // Rows of texts; the first `fixedRows` are header rows. Every column is visible.
    void Fill(int fixedRows, int fixedColumns, std::initializer_list<QStringList> rows)
    {
        grid->DeleteAllItems();
        grid->SetColumnCount(int(rows.begin()->size()));
        for (const QStringList& texts : rows) {
            const int r = grid->InsertRow();
            for (int c = 0; c < texts.size(); ++c)
                grid->SetItemText(r, c, texts[c]);
        }
        grid->SetFixedRowCount(fixedRows);
        grid->SetFixedColumnCount(fixedColumns);
        grid->AutoSize();
    }

    // A column object of the sheet with its type's properties at their defaults.
    CBInfoGCols* AddColumn(const QString& id, const QString& type)
    {
        auto* column = new CBInfoGCols(3);
        column->m_strColID = id;
        column->m_propType.m_strValue = type;
        PrepareNewCombo(&column->m_propType, &column->m_arProps, true);
        column->m_propType.m_strValue = type;  // "KP" is in no list, yet documents carry it
        sheet->m_arGCols.append(column);
        return column;
    }

    QString Html(bool kpi = false)
    {
        QString out;
        view->MakeHTML(&out, kpi);
        return out;
    }

    std::unique_ptr<CBInfoDS> ds;
    std::unique_ptr<CBInfoSheet> sheet;
    std::unique_ptr<CGridView> view;
    CGridBase* grid = nullptr;
};
