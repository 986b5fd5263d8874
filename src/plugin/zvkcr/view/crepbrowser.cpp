// The widget half of the report view, a module of its own that only a window opens:
// a read-only browser showing the report's HTML.
#include <QTextBrowser>

extern "C" __attribute__((visibility("default"))) QWidget* ZvkCrMakeBrowser()
{
    auto* browser = new QTextBrowser;
    browser->setOpenLinks(false);
    return browser;
}

extern "C" __attribute__((visibility("default"))) void ZvkCrShowHtml(QWidget* widget,
                                                                      const QString& html)
{
    if (auto* browser = qobject_cast<QTextBrowser*>(widget))
        browser->setHtml(html);
}
