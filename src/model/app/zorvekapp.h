#pragma once
// The one application object: the document's objects, the type registry, the loaded
// plug-ins, the language texts, the folders and the batch flags, for the whole process.
// Plug-ins reach it through IRepPlugIn::m_pApp and read fields directly.

#include <QHash>
#include <QList>
#include <QString>

#include "model/props/binfoprop.h"

class CBInfoPrm;
class CBInfoDS;
class CBInfoSheet;
class CBInfoAct;
class IRepPlugIn;

class CZorvekApp {
public:
    void* m_pStatusBar = nullptr;
    QString m_strLang = QStringLiteral("ENG");
    QHash<QString, QString> m_mapLangText;
    PropList m_arOptions;
    QList<CBInfoPropGrps*> m_arPropGrps;
    PropList m_arMainProps;
    PropList m_arTypeProps;
    ComboList m_arCombos;
    QList<CBInfoPrm*> m_arPrms;
    QList<CBInfoDS*> m_arDSs;
    QList<CBInfoSheet*> m_arSheets;
    QList<CBInfoAct*> m_arActs;
    CBInfoSheet* m_pDefSheet = nullptr;
    int m_nUserCombos = 0;
    int m_nMainPropsBase = 0;
    QList<IRepPlugIn*> m_arPlugIns;
    bool m_bBatch = false;
    bool m_bAct = false;
    // Folders end with "/". The program folder holds plug-ins and language files; the
    // data folder holds the log and the HTML work folder and differs from the program
    // folder when that is not writable.
    QString m_strAppDir;
    QString m_strDocPath;
    QString m_strTempDir;
    QString m_strHtmlDir;
    QString m_strDataDir;

    // Owner index for whatever is registered now: the plug-in being initialised, or -1.
    int CurrentPlugIn() const { return int(m_arPlugIns.size()) - 1; }
};

extern CZorvekApp theApp;
