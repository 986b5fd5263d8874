#pragma once
// A report parameter: its value is substituted into queries, file names and texts,
// and its block of the report page is drawn with its own layout properties.

#include "model/objects/keptelements.h"
#include "model/props/binfoprop.h"

class CBInfoPrm {
public:
    explicit CBInfoPrm(int group);
    CBInfoPrm(const CBInfoPrm&) = delete;
    CBInfoPrm& operator=(const CBInfoPrm&) = delete;

    CBInfoProp* GetPropByName(const QString& key) { return FindPropByName(key, &m_arProps); }
    void ShowProp();
    void ChangeExplName(const QString& text);
    // Makes the value editor that the parameter's type asks for (prmeditors.cpp);
    // `show` shows the properties again afterwards.
    void WraperParam(bool show);
    // Appends the parameter's one-row table of the report page to `out` (defined with the
    // page formatting, in output/prmhtml.cpp).
    void MakeHTML(QString* out) const;

    char m_cTag = 'R';
    PropList m_arProps;
    CBInfoProp m_propName;
    CBInfoProp m_propType;
    CBInfoProp m_propValue;
    CBInfoProp m_propTitle;
    CBInfoProp m_propVisible;
    int m_nPlugIn = -1;
    void* m_hTreeItem = nullptr;
    KeptElements m_arKept;
};
