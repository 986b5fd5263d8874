// Opening a data source: its connection, then its query.
#include <memory>

#include "model/app/bautils.h"
#include "model/app/datafailures.h"
#include "model/app/doctrust.h"
#include "model/objects/binfods.h"
#include "model/objects/binfosheet.h"
#include "model/db/cellset.h"
#include "model/db/connectionstring.h"
#include "model/db/dbconnection.h"
#include "model/db/dberror.h"
#include "model/db/dbrecordset.h"
#include "model/document/mainframe.h"
#include "model/olap/datatree.h"
#include "model/app/stepfailures.h"
#include "model/expr/substitution.h"
#include "model/app/uiservices.h"
#include "model/objects/view.h"
#include "model/app/zorvekapp.h"
#include "model/app/repplugin.h"

namespace {
// A sheet shows the data source: a query it lacks is data the report lost.
bool shownBySheet(const CBInfoDS* ds)
{
    for (const CBInfoSheet* sheet : std::as_const(theApp.m_arSheets))
        if (sheet->GetDS() == ds)
            return true;
    return false;
}
}

int CBInfoDS::OpenConnectDS(bool openResult)
{
    // An inert document reaches no driver, file or plug-in; nothing failed either.
    if (!DataReadsAllowed())
        return 0;
    WaitCursorScope wait;
    const SubstitutionRefusals refusals;
    const QString connection = DSetParam(m_propConn.m_strValue);
    DataSourceReadBegins(m_propName.m_strValue);

    if (const CBICombos* type = m_propType.SelectedCombo(); type && type->m_nPlugIn >= 0) {
        IRepPlugIn* plugIn = theApp.m_arPlugIns.value(type->m_nPlugIn);
        return plugIn ? plugIn->OpenConnectDS(g_pMainFrame ? g_pMainFrame->m_pCurSheet : nullptr) : 0;
    }
    if (const QString refused = refusals.Reason(); !refused.isEmpty()) {
        ReportDataSourceFailure(m_propName.m_strValue, refused);
        return 0;
    }
    if (connection.isEmpty()) {
        ReportDataSourceFailure(m_propName.m_strValue, QStringLiteral("the connection string is empty"));
        return 0;
    }

    // The result belongs to the connection it came from.
    delete m_pData;
    m_pData = nullptr;
    delete m_pDB;
    m_pDB = nullptr;

    // Status texts, boxes and the log never show the password.
    const QString shown = MaskPassword(connection);
    Ui().StatusText(QStringLiteral("ADO Connecting : ") + CapQuoted(shown));
    auto db = std::make_unique<DbConnection>();
    try {
        db->Open(connection);
    } catch (const DbError& error) {
        // The connecting text goes: the status bar says the connection failed.
        Ui().StatusText(QStringLiteral("Data source <%1> failed: %2")
                            .arg(CapQuoted(m_propName.m_strValue), CapQuoted(error.Description())));
        QString providerMessage;
        if (error.Code() == DbError::ProviderNotFound) {
            providerMessage =
                QStringLiteral("\n\nADO could not find the specified provider '%1'\n"
                               "May be you need use ODBC (DSN=... or Driver=...) or install the OLAP provider\n")
                    .arg(CapQuoted(ConnectionString(connection).Value(QStringLiteral("Provider"))));
            Ui().MessageBox(providerMessage, UiServices::Ok, UiServices::NoIcon);
        }
        BAError(error.Info(), __FILE__, __LINE__, CapQuoted(shown) + providerMessage);
        ReportDataSourceFailure(m_propName.m_strValue, error.Description());
        return 0;
    }
    m_pDB = db.release();
    Ui().StatusText(QString());
    return openResult ? OpenRSDS() : 1;
}

int CBInfoDS::OpenRSDS()
{
    if (!DataReadsAllowed())
        return 0;
    WaitCursorScope wait;
    const QString type = m_propType.m_strValue;
    if (type.isEmpty() || !m_pDB)
        return 0;
    DataSourceReadBegins(m_propName.m_strValue);

    if (type == QLatin1String("SQL")) {
        if (m_propQuery.m_strValue.isEmpty()) {
            ReportDataSourceFailure(m_propName.m_strValue, QStringLiteral("the query is empty"));
            return 0;
        }
        delete m_pData;
        m_pData = nullptr;
        auto recordset = std::make_unique<DbRecordset>(m_pDB);
        // Statements end at ";", one after another on the same recordset, which keeps
        // the rows of the last. A ";" that starts the text does not end a statement.
        const SubstitutionRefusals refusals;
        QString rest = DSetParam(m_propQuery.m_strValue);
        if (const QString refused = refusals.Reason(); !refused.isEmpty()) {
            ReportDataSourceFailure(m_propName.m_strValue, refused);
            return 0;
        }
        try {
            do {
                QString statement;
                const qsizetype end = rest.indexOf(u';');
                if (end > 0) {
                    statement = rest.left(end);
                    rest.remove(0, end + 1);
                } else {
                    statement = rest;
                    rest.clear();
                }
                const int option = statement.startsWith(QLatin1String("exec "))
                                       ? DbRecordset::openStoredProc
                                       : DbRecordset::openUnknown;
                if (!recordset->Open(statement, option)) {
                    ReportDataSourceFailure(m_propName.m_strValue,
                                            QStringLiteral("the statement gives no rows: ") +
                                                statement.simplified().left(200));
                    return 0;
                }
            } while (!rest.isEmpty());
        } catch (const DbError& error) {
            BAError(error.Info(), __FILE__, __LINE__);
            ReportDataSourceFailure(m_propName.m_strValue, error.Description());
            return 0;
        }
        m_pData = recordset.release();
        return 1;
    }

    if (type == QLatin1String("OLAP")) {
        delete m_pData;
        m_pData = nullptr;
        auto cellSet = std::make_unique<CADOMDCellSet>();
        IniTreeBar();
        m_pTreeBar->GetMDXQuery(this);
        // Without a query the cell set stays closed, and the views show nothing.
        if (!m_propQuery.m_strValue.isEmpty()) {
            const SubstitutionRefusals refusals;
            const QString query = DSetParam(m_propQuery.m_strValue);
            const QString connection = DSetParam(m_propConn.m_strValue);
            if (const QString refused = refusals.Reason(); !refused.isEmpty()) {
                ReportDataSourceFailure(m_propName.m_strValue, refused);
                return 0;
            }
            if (!cellSet->Open(query, connection)) {
                BAError(cellSet->LastErrorInfo(), __FILE__, __LINE__);
                ReportDataSourceFailure(m_propName.m_strValue, cellSet->LastErrorInfo().description);
                return 0;
            }
        }
        m_pData = cellSet.release();
        // The tree shows the cube even before anything is placed; restoring the
        // placements of a document opens the data source again, with their query.
        m_pTreeBar->FillTree(this);
        for (CBInfoSheet* sheet : theApp.m_arSheets) {
            if (sheet->m_pView && sheet->GetDS() == this)
                sheet->m_pView->Reload();
        }
        if (m_propQuery.m_strValue.isEmpty() && shownBySheet(this)) {
            ReportDataSourceFailure(m_propName.m_strValue, QStringLiteral("the query is empty"));
            return 0;
        }
        return 1;
    }
    // A KPI report names its cube in the query.
    if (type == QLatin1String("KPI") && m_propQuery.m_strValue.isEmpty() && shownBySheet(this)) {
        ReportDataSourceFailure(m_propName.m_strValue, QStringLiteral("the query is empty"));
        return 0;
    }
    return 1;
}

void CBInfoDS::IniTreeBar()
{
    if (m_pTreeBar)
        return;
    // Batch runs need the tree as well: it builds the queries.
    m_pTreeBar = new CDStreeBar;
    Ui().CreateDataTreeBar(m_pTreeBar);
}
