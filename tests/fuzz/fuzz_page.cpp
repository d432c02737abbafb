// libFuzzer target for the local-page renderer: whatever bytes a page file
// holds, showing it must not crash or hang, and the fonts it adjusts must
// leave the page's text as Qt's own reading of the HTML has it.
#include <QApplication>
#include <QByteArray>
#include <QString>
#include <QTextDocument>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "platform/LocalDocumentView.h"

namespace {
arvel::LocalDocumentView *view = nullptr;

// Qt's complaints about a page's colours and styles, once per input.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

// Qt keeps font engines and their faces in caches that outlive an input and
// the run.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libQt6Gui.so\nleak:libfreetype.so\nleak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(quiet);
    static QApplication app(*argc, *argv);
    static arvel::LocalDocumentView page;
    page.resize(632, 241);
    view = &page;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString html = arvel::decodeHtml(bytes);
    view->showHtml(html);
    QTextDocument plain;
    plain.setHtml(html);
    if (view->document()->toPlainText() != plain.toPlainText()) {
        std::fputs("the shown text differs from the page's\n", stderr);
        std::abort();
    }
    // Lays the page out, as showing it does.
    view->document()->size();
    return 0;
}
