#pragma once
// A distribution (no parent) or one of its steps (parent = the distribution). Both
// live in CZorvekApp::m_arActs in document order; a step's type key says what it does.

#include "model/objects/keptelements.h"
#include "model/props/binfoprop.h"

class CBInfoAct {
public:
    explicit CBInfoAct(int group);
    CBInfoAct(const CBInfoAct&) = delete;
    CBInfoAct& operator=(const CBInfoAct&) = delete;

    CBInfoProp* GetPropByName(const QString& key) { return FindPropByName(key, &m_arProps); }
    void ShowProp();
    void ChangeExplName(const QString& text);
    // Builds the report page into the page text and, for the types beginning with
    // "HTM", writes it as "Zorvek.htm" (output/pagebuilder.cpp). 1 built; 0 when there
    // are no sheets, a plug-in refused a sheet or the page file could not be written.
    int DoExport();
    // Mails or uploads what the distribution produced ("SMTP" and "FTP" steps), or hands
    // the step to the plug-in that owns its type. False when something was not delivered.
    bool SendExport();
    // Runs this distribution's steps in document order; true when every step succeeded.
    bool RunAllSteps();

    char m_cTag = 'T';
    PropList m_arProps;
    CBInfoProp m_propName;
    CBInfoProp m_propType;
    CBInfoAct* m_pParent = nullptr;
    void* m_hTreeItem = nullptr;
    KeptElements m_arKept;
};
