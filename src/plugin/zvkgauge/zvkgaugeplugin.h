#pragma once
// The gauge plug-in: sheets of the view type "Gauge" show one cell of their data source
// on a dial, and put the dial's picture into the report page.

#include "model/app/repplugin.h"

class CZVKGauge : public IRepPlugIn {
public:
    void Init() override;
    int ExportSheet(CBInfoSheet* sheet, CBInfoAct* act, QString* page) override;
    CZorvekDoc* CreateViewDS(CBInfoSheet* sheet) override;
    void OnPropChanged(CBInfoProp* prop) override;
};
