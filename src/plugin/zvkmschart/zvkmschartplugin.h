#pragma once
// The chart plug-in: sheets of view type "CHART" drawn as charts in their tabs and as
// pictures in the report page.

#include "model/app/repplugin.h"

class CZvkMSChart : public IRepPlugIn {
public:
    void Init() override;
    int ExportSheet(CBInfoSheet* sheet, CBInfoAct* act, QString* page) override;
    CZorvekDoc* CreateViewDS(CBInfoSheet* sheet) override;
    void OnPropChanged(CBInfoProp* prop) override;
};
