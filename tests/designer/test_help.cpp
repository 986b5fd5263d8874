// F1: the help file when one ships, else a box that names the file looked for and the
// README's section on the designer, which opens.
#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>
#include <memory>

#include "designer/commands.h"
#include "designerfixture.h"
#include "whenmodal.h"

namespace {
// Receives every file URL passed to QDesktopServices::openUrl and records it instead of opening
// it. The handler is removed on destruction, so each case's instance sees only its own URLs.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    // The slot's name must match the "open" string given to setUrlHandler, or the URLs never
    // arrive here.
    void open(const QUrl& url) { urls << url; }
};

// Because ASSERT_TRUE returns from this helper only, a failed open is reported but the case still
// runs.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}
}

class HelpTest : public DesignerFixture {};

TEST_F(HelpTest, WithoutAHelpFileItSaysSoAndOpensTheReadme)
{
    const QString help = programDir() + "Zorvek18.chm";
    const QString readme = programDir() + "README.md";
    QUrl section = QUrl::fromLocalFile(readme);
    // The fragment is the README heading "The designer window" in lowercase with hyphens for
    // spaces. It appears only in the case whose README has that heading.
    section.setFragment("the-designer-window");
    const struct {
        const char* shipped;
        const char* readmeText;
        QString box;
        QList<QUrl> opened;
    } cases[] = {
        {"nothing", nullptr, "Cannot find help file " + help + " !", {}},
        {"another README", "# Another project\n", "Cannot find help file " + help + " !", {}},
        {"the README", "# Zorvek18\n\n## The designer window\n\nKeys...\n",
         "Cannot find help file " + help + " !\nThe designer is described in " + readme +
             " (\"The designer window\").",
         {section}},
        {"a help file", nullptr, QString(), {QUrl::fromLocalFile(help)}},
    };
    // Both files are removed at the start of each case, so no file is left over from the case
    // before it.
    for (const auto& c : cases) {
        QFile::remove(readme);
        QFile::remove(help);
        if (c.readmeText)
            write(readme, c.readmeText);
        // A help file is written only for the case that expects no box; that case opens the help
        // file itself.
        if (c.box.isEmpty())
            write(help, "help");
        OpenedUrls urls;
        // Shared: when no box comes, the wait for one outlives this case.
        const auto shown = std::make_shared<QString>();
        WhenModal<QMessageBox>([shown](QMessageBox* box) {
            *shown = box->text();
            box->accept();
        }, 50);
        wnd->Run(ID_APP_HELP);
        // "another README" lacks the designer heading, so its box has only the first sentence and
        // nothing is opened.
        EXPECT_EQ(*shown, c.box) << c.shipped;
        EXPECT_EQ(urls.urls, c.opened) << c.shipped;
    }
}

#include "test_help.moc"
