#pragma once

#include <QPointer>
#include <QString>

namespace arvel {

class BrowserControl;

// The information panel: gives the main window's browser control a document
// of its own, writes into it, and keeps that document from being used like a
// browser (keys swallowed, no context menu, no selection). Every operation
// ignores its errors step by step.
class clsBrowser {
public:
    void Attach(BrowserControl *obj);
    void WriteBrowser(const QString &HTML);

    // The hooked document's handlers.
    void mDoc_onkeydown();
    bool mDoc_oncontextmenu();
    bool mDoc_onselectstart();

    // How long Attach yields while the control has no document.
    static constexpr int kDocumentWaitMs = 5000;

private:
    BrowserControl &browser() const;

    // The control keeps the hooked document: its hooks go with that document.
    QPointer<BrowserControl> mBrowser;
};

// The page written into the panel at start-up (331 characters).
QString IntroductionPage();

// Start-up's steps with the panel, before the window shows: navigates the
// control to the empty page, yields three times, attaches the panel to the
// control, yields once more and writes the introduction page. Each step's
// failure is skipped.
void prepareInformationPanel(clsBrowser &infoPanel, BrowserControl *WebBrowser1);

} // namespace arvel
