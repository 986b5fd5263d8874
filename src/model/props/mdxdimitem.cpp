/*
 * Routes a member-list drop-down either to its own fill function or to the tree bar of the data
 * source that owns the property. Provider errors are reported, not passed on.
 */
#include "model/props/mdxdimitem.h"

#include "model/app/bautils.h"
#include "model/objects/binfods.h"
#include "model/db/dberror.h"
#include "model/document/mainframe.h"
#include "model/olap/datatree.h"
#include "model/app/zorvekapp.h"

void FillMemberList(MemberTree* tree, const CMDXDimItem& item, bool readBack)
{
    CBInfoProp* prop = item.m_pProp;
    if (!prop)
        return;
    if (item.m_pfnFill) {
        item.m_pfnFill(tree, prop, readBack);
        return;
    }
    if (!g_pMainFrame)
        return;
    // A fill chooses the data source again, and the last one listing the property wins. Read-back
    // reuses that choice, so it must come after a fill.
    if (!readBack) {
        g_pMainFrame->m_pMdxDS = nullptr;
        for (CBInfoDS* ds : std::as_const(theApp.m_arDSs)) {
            if (ds->m_arProps.contains(prop))
                g_pMainFrame->m_pMdxDS = ds;
        }
    }
    const CBInfoDS* ds = g_pMainFrame->m_pMdxDS;
    if (!ds || !ds->m_pTreeBar)
        return;
    try {
        if (readBack)
            ds->m_pTreeBar->ApplyMemberFilter(tree, prop);
        else
            ds->m_pTreeBar->FillMemberTree(tree, prop);
    } catch (const DbError& error) {
        BAError(error.Info(), __FILE__, __LINE__);
    }
}
