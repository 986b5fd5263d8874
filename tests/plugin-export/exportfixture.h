#pragma once
// A registered application with the export plug-in, one grid sheet whose grid the test
// fills, and a step of the plug-in's types.

#include <QDir>
#include <memory>

#include "model/objects/binfoact.h"
#include "support/gridfixture.h"
#include "zvkexpoplugin.h"

// Also keeps what goes to the status bar's panes.
class PaneUi : public RecordingUi {
public:
    void SetStatusPaneText(int pane, const QString& text) override
    {
        if (pane == 0)
            statusTexts << text;
    }
};

class ExportFixture : public GridFixture {
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        LoadPlugIn(&plugIn);
        sheet->m_pView = view.get();
        theApp.m_strHtmlDir = dataDir() + "HTML/";
        theApp.m_strAppDir = programDir();
        QDir().mkpath(theApp.m_strHtmlDir);
    }

    // A column object of type `type` for grid column `grid`, named `name`, whose
    // property `key` holds `value`.
    CBInfoGCols* Column(int grid, const QString& name, const QString& type, const char* key, const QString& value)
    {
        CBInfoGCols* column = AddColumn(QStringLiteral("0_%1").arg(grid), type);
        column->m_propName.m_strValue = name;
        if (CBInfoProp* prop = column->GetPropByName(QString::fromLatin1(key)))
            prop->m_strValue = value;
        return column;
    }

    void ClearColumns()
    {
        qDeleteAll(sheet->m_arGCols);
        sheet->m_arGCols.clear();
    }

    // A step of `type` with its template properties set from `values` (key, value pairs).
    CBInfoAct& Step(const QString& type, std::initializer_list<std::pair<const char*, QString>> values)
    {
        step = std::make_unique<CBInfoAct>(1);
        step->m_propType.m_strValue = type;
        PrepareNewCombo(&step->m_propType, &step->m_arProps, true);
        for (const auto& [key, value] : values) {
            CBInfoProp* prop = step->GetPropByName(QString::fromLatin1(key));
            EXPECT_NE(prop, nullptr) << key;
            if (prop)
                prop->m_strValue = value;
        }
        return *step;
    }

    // Runs the step as a distribution does; what it reported as not done.
    QStringList Run()
    {
        const StepFailureScope failures;
        plugIn.RunAction(step->m_propType.m_strValue, step.get());
        return failures.Failures();
    }

    // Installed after the fixture's own, so boxes and panes come here.
    PaneUi ui;
    CZVKexpo plugIn;
    std::unique_ptr<CBInfoAct> step;
};
