#pragma once
// The designer with the cube sample opened from a folder of the test's own (so that a
// test may break its database), the cube data source's bar, and every box answered
// and recorded instead of waiting for a person.

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <memory>

#include "boxrecorder.h"
#include "designer/gridwidget.h"
#include "designer/gridsheetview.h"
#include "designer/olap/datatreedock.h"
#include "designerfixture.h"
#include "model/objects/binfods.h"
#include "model/olap/datatree.h"
#include "support/sampledb.h"

class OlapFixture : public DesignerFixture {
protected:
    void SetUp() override
    {
        DesignerFixture::SetUp();
        catcher.Start();
        database = CopySampleDatabase(folder.path());
        ASSERT_TRUE(QFile::copy(ExamplesDir() + "/cube.zvk", folder.path() + "/cube.zvk"));
        QDir::setCurrent(folder.path());
        ASSERT_EQ(frame->SerializeXML(folder.path() + "/cube.zvk", 0), 1);
        for (CBInfoDS* each : theApp.m_arDSs)
            if (each->m_propName.m_strValue == QLatin1String("Cube"))
                ds = each;
        ASSERT_TRUE(ds && ds->m_pTreeBar);
        dock = FindDataTreeDock(wnd.get(), ds->m_pTreeBar);
        ASSERT_TRUE(dock);
        ASSERT_TRUE(boxes.isEmpty()) << boxes.join('|').toStdString();
    }
    void TearDown() override
    {
        DesignerFixture::TearDown();
        catcher.Stop();
    }

    // The tree item at the end of `path`, texts from a top-level item down.
    QTreeWidgetItem* Item(const QStringList& path) const
    {
        QTreeWidgetItem* found = nullptr;
        for (const QString& text : path) {
            const int count = found ? found->childCount() : dock->Tree()->topLevelItemCount();
            QTreeWidgetItem* next = nullptr;
            for (int i = 0; i < count && !next; ++i) {
                QTreeWidgetItem* child = found ? found->child(i) : dock->Tree()->topLevelItem(i);
                if (child->text(0) == text)
                    next = child;
            }
            if (!next)
                return nullptr;
            found = next;
        }
        return found;
    }
    // One line per tree item, indented two blanks per level.
    QStringList Lines() const
    {
        QStringList lines;
        const auto walk = [&](auto&& self, QTreeWidgetItem* item, int depth) -> void {
            lines << QString(depth * 2, u' ') + item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                self(self, item->child(i), depth + 1);
        };
        for (int i = 0; i < dock->Tree()->topLevelItemCount(); ++i)
            walk(walk, dock->Tree()->topLevelItem(i), 0);
        return lines;
    }
    // Chooses the menu entry `id` on the item at `path`, as the user does.
    void Place(int id, const QStringList& path)
    {
        QTreeWidgetItem* item = Item(path);
        ASSERT_TRUE(item) << path.join('/').toStdString();
        std::unique_ptr<QMenu> menu(dock->ContextMenu(item));
        ASSERT_TRUE(menu) << path.join('/').toStdString();
        for (QAction* action : menu->actions())
            if (action->data().toInt() == id)
                return action->trigger();
        ADD_FAILURE() << "no entry " << id << " for " << path.join('/').toStdString();
    }
    // The checked entry of the item's menu; "" when none.
    QString Checked(const QStringList& path)
    {
        std::unique_ptr<QMenu> menu(dock->ContextMenu(Item(path)));
        for (const QAction* action : menu->actions())
            if (action->isChecked())
                return action->text();
        return {};
    }
    QStringList MdxProps() const
    {
        QStringList out;
        for (const CBInfoProp* prop : ds->m_arProps)
            if (prop->m_strName.startsWith(QLatin1String("MDX")))
                out << prop->m_strName + u'=' + prop->m_strValue;
        return out;
    }
    // The query is built from the placements from now on ("Use MDX Query ?" = 0).
    void UseBuiltQuery()
    {
        CBInfoProp* bQ = ds->GetPropByName(QStringLiteral("bQ"));
        bQ->m_nValue = 0;
        bQ->m_strValue = QStringLiteral("0");
    }
    // Every text the grid of the cube's sheet shows, headers included.
    QStringList GridTexts() const
    {
        QStringList texts;
        for (const CBInfoSheet* sheet : theApp.m_arSheets) {
            auto* grid = dynamic_cast<CGridWidget*>(sheet->m_pView);
            if (!grid || sheet->GetDS() != ds)
                continue;
            const QAbstractItemModel* model = grid->model();
            for (int c = 0; c < model->columnCount(); ++c)
                texts << model->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < model->rowCount(); ++r)
                texts << model->headerData(r, Qt::Vertical).toString();
            for (int r = 0; r < model->rowCount(); ++r)
                for (int c = 0; c < model->columnCount(); ++c)
                    texts << model->index(r, c).data().toString();
        }
        return texts;
    }
    static QByteArray ReadFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The regions table goes away under the open connection.
    void BreakDatabase()
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("breaker"));
            db.setDatabaseName(database);
            ASSERT_TRUE(db.open());
            QSqlQuery query(db);
            ASSERT_TRUE(query.exec(QStringLiteral("ALTER TABLE regions RENAME TO regions_gone")));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("breaker"));
    }

    QTemporaryDir folder;
    QString database;
    CBInfoDS* ds = nullptr;
    CDataTreeDock* dock = nullptr;
    QStringList boxes;  // the texts of the boxes shown, each answered at once

private:
    BoxRecorder catcher{&boxes};
};
