#pragma once
// The export plug-in: distribution steps that write a grid sheet's rows into a dBASE
// table ("DBFFile") or into the matching rows of a workbook ("XLScng").

#include "model/app/repplugin.h"

class CZVKexpo : public IRepPlugIn {
public:
    void Init() override;
    void RunAction(const QString& type, CBInfoAct* act) override;
};
