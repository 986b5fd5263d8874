#pragma once
// The document of one tab: it only points at the sheet that its view shows (the report
// root sheet for the report HTML view). Plug-ins read and write these fields directly.

#include <QString>

class CBInfoSheet;
class IRepPlugIn;

class CZorvekDoc {
public:
    virtual ~CZorvekDoc() = default;

    // The plug-in that made this document and its view; null for the program's own.
    IRepPlugIn* m_pPlugIn = nullptr;
    CBInfoSheet* m_pSheet = nullptr;
    QString m_strTabText;
    QString m_strTabExtra;
};
