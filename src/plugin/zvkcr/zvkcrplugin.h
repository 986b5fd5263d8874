#pragma once
// The report-engine plug-in: data sources that name a report file, sheets that run it,
// and the report's HTML in the page or its workbook in a distribution.

#include "model/app/repplugin.h"

class CZVKCR : public IRepPlugIn {
public:
    void Init() override;
    int ExportSheet(CBInfoSheet* sheet, CBInfoAct* act, QString* page) override;
    int OpenConnectDS(CBInfoSheet*) override { return 1; }
    CZorvekDoc* CreateViewDS(CBInfoSheet* sheet) override;
    void OnPrmValChanged(CBInfoProp* value) override;
};
