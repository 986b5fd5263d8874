#pragma once
// The document state that the designer window shows: the report root sheet, the
// page text, the modified flag and the element tree of the document file. It holds
// no widgets, so batch runs and tests work on it without a display; the window
// points to it.

#include <QList>
#include <QString>
#include <QStringList>

#include "model/document/pagetext.h"
#include "model/props/binfoprop.h"
#include "model/document/xmldocument.h"

class CBInfoSheet;
class CBInfoDS;
class CMDXDimItem;

class CMainFrame {
public:
    CMainFrame();
    ~CMainFrame();
    CMainFrame(const CMainFrame&) = delete;
    CMainFrame& operator=(const CMainFrame&) = delete;

    // The document file (docfile.cpp). `save` != 0 writes the model to `path`, 0 reads
    // the file into the model that InitZVK has just reset. An empty path is the
    // current document; a bare file name lies in the program folder, a path holding "/"
    // is taken as given (ResolveDocumentPath). 1 done, 0 failed.
    int SerializeXML(const QString& path, int save);
    // Sets the value of property `index` of `list` from `element`: from its attribute
    // of the property's key, or from its child element of that name.
    CBInfoProp* WraperProp(CXmlElement* element, PropList* list, int index, bool fromAttributes);
    // Makes one member-list property per child `tag` of a data source's element.
    void GetMDXProps(CXmlElement* element, const QString& tag, CBInfoProp* bQ, PropList* list);

    // The document life cycle (doclifecycle.cpp).
    // Resets to an empty document; a non-empty `name` becomes the document path.
    void InitZVK(const QString& name = QString());
    // Frees the document's objects, after offering to save changes.
    void ClearDS();
    // Asks whether to save a modified document (Yes, No, Cancel). True when the changes
    // were saved or given up, so the caller may go on; false keeps the document and its
    // flag (Cancel, a save that failed or was given no file name).
    bool QuerySave();
    // Saves to the document's file; a document without one yet (a start without a
    // document, New) asks for its file first. True when saved.
    bool Save();
    // Saves to `path`, which becomes the document's path; an empty path asks for it.
    bool SaveAs(const QString& path = QString());
    void OnFileNew();
    void OnFileOpen();
    // Adds a view sheet with its view; the first sheet also gets a data source.
    void NewSheet(const QString& name = QString());
    // Copies the sheet of the current tab.
    void CreateCopySheet();
    void CreateViewDS(CBInfoSheet* sheet);
    // The same for a sheet whose data source the caller found already (or null).
    void CreateViewDS(CBInfoSheet* sheet, CBInfoDS* ds);

    // The report page (output/pagebuilder.cpp).
    // Builds the page and writes "Zorvek.htm".
    void UpdateHTML();
    // Shows the report HTML view with the root sheet's properties and a page built anew.
    void HTMLRefresh();
    // Runs every data source's query again, reloads the views that show it, refreshes.
    void HTMLRebuild();
    // The HTML layout dialog; after "Save and Exit" the page is refreshed.
    void DlgHtmlEdit();
    // Appends the table of a grid sheet to the page text; writes no file.
    void DoExportDS(CBInfoSheet* sheet);

    // Distributions (output/distributionrun.cpp). Runs the top-level distributions named
    // `name`, or all of them when it is empty; true when every step succeeded.
    bool DoAct(const QString& name);
    bool DoActs() { return DoAct(QString()); }
    // Mails the report page to the default recipients.
    void OnFileSendMail();

    PageText m_strHTML;
    // What the build of the last page reported as not made (a chart without its
    // picture): a step that sends that page fails with it.
    QStringList m_lstPageFailures;
    CXmlDocument m_xmlDoc;
    CBInfoSheet* m_pDefSheet = nullptr;
    CBInfoSheet* m_pCurSheet = nullptr;
    CBInfoDS* m_pMdxDS = nullptr;
    int m_bModified = 0;
    QList<CMDXDimItem*> m_arMdxItems;

    // The name New gives a document: one still under it has no file of its own yet.
    QString m_strUntitled;
    // The refused texts said for this document, each once (model/app/stepfailures.h).
    QStringList m_lstRefusalsSaid;

private:
    int WriteDocument(const QString& path);
    int ReadDocument(const QString& given);
    void ReadProps(CXmlElement* element, PropList* list, bool fromAttributes);

    // The data-source or view type read last, named by the unknown-type messages.
    QString m_strLastType;
};

// The name a new sheet gets: "Sheet <n>" that no sheet has yet.
QString FreeSheetName();
// The name of a copy of the sheet named `source`: "<source> (New)" that no sheet has yet.
QString FreeCopyName(const QString& source);

// Takes `sheet`, whose view is already gone, out of the document and frees it with its
// columns; parameters bound to their properties become plain values, and the property
// bar shows the report's parameter values when it showed one of them.
void DeleteSheet(CBInfoSheet* sheet);

// Writes the whole report to `path`, which becomes the document's path (Save As), or
// with an empty path to the document's own file (Save). True when written.
bool SaveDocument(const QString& path = QString());

// The one document state, from its construction to its destruction.
extern CMainFrame* g_pMainFrame;
