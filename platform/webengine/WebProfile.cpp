#include "platform/webengine/WebProfile.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QPointer>
#include <QTranslator>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <array>

#include "model/state/DeveloperOutput.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

// One renderer process for all views, and a script heap kept small: over
// 300 page loads the panel's renderer grew from 57 to 130 MB without the
// size option and stayed near 63 MB with it. No zygote for unsandboxed
// helpers: the engine starts none here (its network and GPU parts run in
// our process), and the idle one held 8 MB; renderers still come from the
// sandboxed zygote. The engine's own pages (its error pages) in Russian, as
// the program's.
constexpr std::array<QByteArrayView, 4> kEngineFlags = {
    "--renderer-process-limit=1",
    "--js-flags=--optimize-for-size",
    "--no-unsandboxed-zygote",
    "--lang=ru",
};

// Chromium's own log, which goes straight to the terminal: fatal errors only.
constexpr std::array<QByteArrayView, 2> kQuietFlags = {
    "--disable-logging",
    "--log-level=3",
};

QLoggingCategory::CategoryFilter previousFilter = nullptr;

// Qt's categories of the engine ("qt.webenginecontext" and its kin) and the
// pages' console ("js"); the others go to the filter installed before.
void quietEngineCategories(QLoggingCategory *category)
{
    if (previousFilter)
        previousFilter(category);
    const QLatin1StringView name(category->categoryName());
    if (name.startsWith("qt.webengine"_L1) || name == "js"_L1) {
        for (const QtMsgType type : {QtDebugMsg, QtInfoMsg, QtWarningMsg, QtCriticalMsg})
            category->setEnabled(type, false);
    }
}

void addFlags(QByteArray &flags, const auto &list)
{
    for (const QByteArrayView flag : list) {
        // A flag with a value is named up to its "=", one without by all of it.
        const qsizetype equals = flag.indexOf('=');
        const QByteArrayView name = equals < 0 ? flag : flag.first(equals + 1);
        if (flags.contains(name))
            continue;
        if (!flags.isEmpty())
            flags += ' ';
        flags += flag;
    }
}

// Adds the flags the environment does not already set; read once, when the
// engine starts.
void addEngineFlags()
{
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    addFlags(flags, kEngineFlags);
    if (!developerOutput())
        addFlags(flags, kQuietFlags);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

QWebEngineScript windowsPageStyleScript()
{
    QWebEngineScript script;
    script.setName(u"arvel-windows-page-style"_s);
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(u"(function () {"
                         "  const style = document.createElement('style');"
                         "  style.textContent = %1;"
                         "  (document.head || document.documentElement).prepend(style);"
                         "})();"_s.arg(javaScriptString(windowsPageStyleSheet())));
    return script;
}

} // namespace

QString windowsPageStyleSheet()
{
    // Author styles and a real Arial Black, where installed, still win.
    return u"font[face='Arial Black' i] { font-family: 'Arial Black', 'DejaVu Sans', "
           "'Liberation Sans', sans-serif; font-weight: 900; } "
           "body[scroll='no' i] { overflow: hidden; }"_s;
}

QString javaScriptString(const QString &text)
{
    // A JSON string is a JavaScript string literal.
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.sliced(1, array.size() - 2));
}

void loadWebEngineTranslation()
{
    static bool loaded = false;
    if (loaded)
        return;
    loaded = true;
    auto *translator = new QTranslator(QCoreApplication::instance());
    // The program speaks Russian whatever the system's language.
    if (translator->load(QLocale(QLocale::Russian, QLocale::Russia), u"qtwebengine"_s, u"_"_s,
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

QWebEngineProfile *sharedWebProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (profile)
        return profile;

    addEngineFlags();
    if (!developerOutput())
        previousFilter = QLoggingCategory::installFilter(quietEngineCategories);
    loadWebEngineTranslation();
    profile = new QWebEngineProfile(QCoreApplication::instance());
    profile->setHttpCacheType(QWebEngineProfile::NoCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);

    QWebEngineSettings *settings = profile->settings();
    // The panel is navigated on every play: the station list keeps the focus.
    settings->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebGLEnabled, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // No request the user did not ask for: the site's icons are never shown.
    settings->setAttribute(QWebEngineSettings::AutoLoadIconsForPage, false);
    settings->setAttribute(QWebEngineSettings::TouchIconsEnabled, false);

    profile->scripts()->insert(windowsPageStyleScript());
    return profile;
}

} // namespace arvel
