#pragma once
// A real browser engine that loads the HTML the tests make and answers scripts about
// what it read.

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>

#include <memory>

class Browser {
public:
    Browser()
    {
        // Only our own local pages are loaded; the sandbox cannot run as root.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        page = std::make_unique<QWebEnginePage>();
    }

    // `html` as a page of `folder`, which relative references resolve against.
    bool Load(const QString& html, const QString& folder)
    {
        return Wait([&] { page->setHtml(html, QUrl::fromLocalFile(folder)); });
    }

    // A file as it lies on disk: the browser decodes its bytes itself.
    bool LoadFile(const QString& path)
    {
        return Wait([&] { page->load(QUrl::fromLocalFile(path)); });
    }

    // `script` returns a value that JSON can carry.
    QJsonValue Eval(const QString& script)
    {
        QString json;
        page->runJavaScript(QStringLiteral("JSON.stringify([") + script + QStringLiteral("])"),
                            [&](const QVariant& result) {
                                json = result.toString();
                                loop.quit();
                            });
        Wait();
        return QJsonDocument::fromJson(json.toUtf8()).array().at(0);
    }

private:
    template <typename Start>
    bool Wait(Start start)
    {
        bool ok = false;
        const QMetaObject::Connection done =
            QObject::connect(page.get(), &QWebEnginePage::loadFinished, &loop, [&](bool loaded) {
                ok = loaded;
                loop.quit();
            });
        start();
        Wait();
        QObject::disconnect(done);
        return ok;
    }

    // A guard against a browser that never answers, not a speed check.
    void Wait()
    {
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QEventLoop loop;
    std::unique_ptr<QWebEnginePage> page;
};
