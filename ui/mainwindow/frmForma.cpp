#include "ui/mainwindow/frmForma.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include "model/settings/Favourites.h"
#include "model/state/State.h"
#include "platform/Accessibility.h"
#include "platform/BrowserControl.h"
#include "platform/CheckMarkMenu.h"
#include "platform/MediaPlayer.h"
#include "platform/PersistentSurface.h"
#include "platform/SharpPicture.h"
#include "ui/desktop/ProgramIcon.h"
#include "ui/desktop/SecondLaunch.h"
#include "ui/desktop/Tray.h"
#include "ui/desktop/frmOprog.h"
#include "ui/mainwindow/DelIzbrannoe.h"
#include "ui/mainwindow/ListGeometry.h"
#include "ui/mainwindow/PopupMenu.h"
#include "ui/mainwindow/StationRows.h"
#include "ui/player/OpenAddress.h"
#include "ui/player/OpenRadio.h"
#include "ui/web/frmObmennik.h"

using namespace Qt::StringLiterals;

namespace arvel {

namespace {

constexpr int kClientWidth = 632;
constexpr int kClientHeight = 429;

const std::array<QString, 11> &sectionCaptions()
{
    static const std::array<QString, 11> captions = {
        u"Избранное"_s, u"Россия"_s,  u"Украина"_s,        u"Разные стили"_s,
        u"Беларусь"_s,  u"Армения"_s, u"Великобритания"_s, u"Швеция"_s,
        u"Германия"_s,  u"США"_s,     u"Болгария"_s};
    return captions;
}

QFont listFont()
{
    // Liberation Sans Bold comes closest to the metrics the layout was made for.
    QFont font(u"Liberation Sans"_s);
    font.setBold(true);
    font.setPixelSize(11); // 8.25 pt at 96 dpi
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

} // namespace

QString sectionCaption(int section)
{
    return sectionCaptions().at(static_cast<std::size_t>(section));
}

frmForma::frmForma(PlaybackController &player)
{
    // A plain widget, but a reader must hear a window named by its caption.
    setAccessibleRole(*this, QAccessible::Window);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint);
    setAttribute(Qt::WA_QuitOnClose);
    setWindowIcon(programIcon());
    buildMenus();
    buildControls(player);

    const int menuHeight = menuBar_->sizeHint().height();
    menuBar_->setGeometry(0, 0, kClientWidth, menuHeight);
    client_->setGeometry(0, menuHeight, kClientWidth, kClientHeight);
    setFixedSize(kClientWidth, menuHeight + kClientHeight);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    qApp->installEventFilter(this);
}

frmForma::~frmForma()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void frmForma::buildMenus()
{
    menuBar_ = new QMenuBar(this);
    menuBar_->setAccessibleName(u"Главное меню"_s);
    menuBar_->setNativeMenuBar(false);

    QMenu *menu = menuBar_->addMenu(u"Меню"_s);
    connect(menu->addAction(u"Мои программы"_s), &QAction::triggered, this,
            [this] { openPageWindow(1); });
    connect(menu->addAction(u"Выгодный обмен всех валют!"_s), &QAction::triggered, this,
            [this] { openPageWindow(0); });
    menu->addSeparator();
    connect(menu->addAction(u"Выход"_s), &QAction::triggered, this, &QWidget::close);

    QMenu *stations = menuBar_->addMenu(u"Радиостанции"_s);
    showCheckMarksOnlyWhenChecked(*stations);
    for (int s = 0; s < kSectionCount; ++s) {
        QAction *item = stations->addAction(sectionCaption(s));
        item->setCheckable(true);
        connect(item, &QAction::triggered, this, [this, s] {
            std::int16_t index = static_cast<std::int16_t>(s);
            MenuStrana_Click(index);
        });
        MenuStrana_[static_cast<std::size_t>(s)] = item;
    }
    stations->addSeparator();
    MenuReStart_ = stations->addAction(u"Повторить подключение"_s);
    MenuReStart_->setShortcut(QKeySequence(Qt::Key_F6));
    MenuReStart_->setShortcutContext(Qt::WindowShortcut);
    MenuReStart_->setEnabled(false);
    connect(MenuReStart_, &QAction::triggered, this, &frmForma::MenuReStart_Click);

    QMenu *help = menuBar_->addMenu(u"Справка"_s);
    QAction *callHelp = help->addAction(u"Вызов справки"_s);
    callHelp->setShortcut(QKeySequence(Qt::Key_F1));
    callHelp->setShortcutContext(Qt::WindowShortcut);
    connect(callHelp, &QAction::triggered, this, [this] { openPageWindow(2); });
    connect(help->addAction(u"О программе"_s), &QAction::triggered, this,
            [this] { showAboutWindow(this); });

    // Menus that never show in the bar; the tray and the list open them.
    pMenu_ = new PopupMenu(this);
    connect(pMenu_->addAction(u"Скрыть / Показать"_s), &QAction::triggered, this,
            &frmForma::pMenuHideShow_Click);
    pMenuReStart_ = pMenu_->addAction(u"Повторить подключение"_s);
    pMenuReStart_->setEnabled(false);
    connect(pMenuReStart_, &QAction::triggered, this, &frmForma::MenuReStart_Click);
    pMenu_->addSeparator();
    connect(pMenu_->addAction(u"Выход"_s), &QAction::triggered, this, &QWidget::close);

    pMenuAdd_ = new PopupMenu(this);
    connect(pMenuAdd_->addAction(u"Добавить в \"Избранное\""_s), &QAction::triggered, this,
            [] { AddIzbrannoe(); });
    pMenuDel_ = new PopupMenu(this);
    connect(pMenuDel_->addAction(u"Удалить из раздела"_s), &QAction::triggered, this,
            [this] { DelIzbrannoe(*this); });

    // A reader names a menu by its title, which a popup never shows.
    for (QAction *item : menuBar_->actions())
        item->menu()->setWindowTitle(item->text());
    pMenu_->setWindowTitle(u"Меню значка программы"_s);
    pMenuAdd_->setWindowTitle(u"Меню станции"_s);
    pMenuDel_->setWindowTitle(u"Меню станции"_s);

    // Window-wide shortcuts must live on the window to work while the bar is closed.
    addAction(MenuReStart_);
    addAction(callHelp);
}

void frmForma::buildControls(PlaybackController &player)
{
    client_ = new QWidget(this);
    client_->setAutoFillBackground(true);
    client_->setBackgroundRole(QPalette::Button);
    client_->setAccessibleName(u"Содержимое окна"_s);

    // Created bottom first: a later sibling lies over an earlier one.
    WebBrowser1_ = new BrowserControl(client_);
    WebBrowser1_->setGeometry(4, 0, 625, 166);
    WebBrowser1_->setAccessibleName(u"Информационная панель"_s);

    picBox_ = new QFrame(client_);
    picBox_->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    picBox_->setLineWidth(kFrameBorder);
    picBox_->setGeometry(kFrameLeft, kFrameTop, kFrameWidth, kFrameHeight);
    picBox_->setAutoFillBackground(true);
    QPalette framePalette = picBox_->palette();
    framePalette.setColor(QPalette::Window, QColor(234, 234, 0));
    picBox_->setPalette(framePalette);
    // Its own role: the client area's button face would otherwise be inherited.
    picBox_->setBackgroundRole(QPalette::Window);
    picBox_->setFocusPolicy(Qt::NoFocus);
    picBox_->setAccessibleName(u"Рамка списка станций"_s);

    listViewport_ = new QWidget(picBox_);
    listViewport_->setGeometry(kFrameBorder, kFrameBorder, kViewWidth, kViewHeight);
    listViewport_->setAccessibleName(u"Видимая часть списка"_s);
    ListPicture_ = new PersistentSurface(listViewport_);
    ListPicture_->setBackgroundColor(QColor(255, 255, 0));
    ListPicture_->setTextColor(textColorOn(ListPicture_->backgroundColor()));
    ListPicture_->setTextFont(listFont());
    stationRows_ = std::make_unique<StationRows>(*this);
    ListPicture_->setRows(stationRows_.get());
    ListPicture_->place(0, 0, kListWidth, kRowPitch);
    ListPicture_->clear();
    connect(ListPicture_, &PersistentSurface::keyDown, this, &frmForma::listKeyDown);
    connect(ListPicture_, &PersistentSurface::buttonPressed, this, &frmForma::listMouseDown);
    connect(ListPicture_, &PersistentSurface::buttonReleased, this, &frmForma::listMouseUp);
    connect(ListPicture_, &PersistentSurface::doubleClicked, this, [this](Qt::MouseButton button) {
        if (button == Qt::LeftButton)
            listDoubleClick();
    });
    connect(ListPicture_, &PersistentSurface::wheelTurned, this, &frmForma::listWheel);
    ListPicture_->setExposeHandler([this](const QRect &area) { exposeRows(area); });
    connect(ListPicture_, &PersistentSurface::menuKey, this, &frmForma::listMenuKey);

    VScroll1_ = new QScrollBar(Qt::Vertical, client_);
    VScroll1_->setGeometry(kScrollLeft, kScrollTop, kScrollWidth, kScrollHeight);
    VScroll1_->setRange(0, kScrollMaximum);
    VScroll1_->setSingleStep(1);
    VScroll1_->setPageStep(kPageStep);
    VScroll1_->setAccessibleName(u"Прокрутка списка станций"_s);
    // Clicking the bar must leave the keyboard on the list.
    VScroll1_->setFocusPolicy(Qt::NoFocus);
    connect(VScroll1_, &QScrollBar::valueChanged, this, &frmForma::placeListAtScroll);
    connect(VScroll1_, &QScrollBar::sliderMoved, this, &frmForma::placeListAtScroll);

    picArvel_ = new QLabel(client_);
    picArvel_->setPixmap(sharpPicture(u":/images/logo.png"_s, devicePixelRatioF()));
    picArvel_->setGeometry(8, 4, 160, 157);
    picArvel_->setAccessibleName(u"Логотип ARVEL"_s);
    // Takes no input (a disabled label would draw the logo greyed); it keeps
    // the clicks on it from reaching the web panel below.

    picWMP_ = new QWidget(client_);
    picWMP_->setGeometry(10, 4, 225, 54);
    picWMP_->setAutoFillBackground(true);
    picWMP_->setBackgroundRole(QPalette::Button);
    picWMP_->setAccessibleName(u"Рамка проигрывателя"_s);
    MediaPlayer1_ = new MediaPlayer(player, picWMP_);
    MediaPlayer1_->setGeometry(4, 4, 217, 46);
    picWMP_->hide();

    setFocusProxy(ListPicture_);
}

QWidget *frmForma::picArvel() const
{
    return picArvel_;
}

void frmForma::picIcon_MouseMove(int x)
{
    tray_->TrayEvent(x);
}

void frmForma::pMenuHideShow_Click()
{
    FormShown = FormShown ? kFalse : kTrue;
    setVisible(FormShown != 0);
}

void frmForma::MenuReStart_Click()
{
    if (outside_)
        OpenAddress(*this, *tray_, *outside_);
    else
        OpenRadio(*this, *tray_);
}

void frmForma::openAddress(const QString &address)
{
    OpenAddress(*this, *tray_, resolveOutsideAddress(address, QDir::currentPath()));
}

bool frmForma::busy() const
{
    // Menus, the list's and the tray's popups are popups; the exit
    // question, the page window and the About window are modal.
    return closing_ || QApplication::activePopupWidget() != nullptr ||
           QApplication::activeModalWidget() != nullptr;
}

void frmForma::raiseWindow()
{
    if (QApplication::activePopupWidget() != nullptr)
        return; // activating a window would close it
    if (QWidget *open = QApplication::activeModalWidget()) {
        open->raise();
        open->activateWindow();
        return;
    }
    showForSecondLaunch(*this);
}

QString frmForma::sectionName() const
{
    return MenuStrana(CurStrana)->text();
}

void frmForma::openPageWindow(std::int32_t mode)
{
    PageMode = mode;
    showPageWindow(this, PageMode); // modal: returns when the page window is closed
}

void frmForma::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && ListPicture_) {
        // Another desktop palette: the rows in view in their new text colour.
        ListPicture_->clear();
        exposeRows(ListPicture_->band());
        return;
    }
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    // Queued: hiding from inside the state change leaves a taskbar button behind.
    // Without a notification area a hidden window could never come back:
    // then it stays minimised to its taskbar button instead.
    if (!trayAvailable())
        return;
    QTimer::singleShot(0, this, [this] {
        if (!isMinimized())
            return;
        setWindowState(Qt::WindowNoState);
        pMenuHideShow_Click();
    });
}

void frmForma::closeEvent(QCloseEvent *event)
{
    const bool wasHidden = !isVisible();
    closing_ = true;
    const auto cancel = static_cast<std::int16_t>(closingCheck_ ? closingCheck_() : 0);
    closing_ = false;
    if (cancel != 0) {
        event->ignore();
        return;
    }
    event->accept();
    // Qt ends the program with its last window only when that window was
    // visible as the close began; the exit question showed this one since.
    if (wasHidden)
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

bool frmForma::eventFilter(QObject *watched, QEvent *event)
{
    const auto type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && isActiveWindow() &&
        QApplication::activePopupWidget() == nullptr && !menuBar_->activeAction()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (type == QEvent::KeyPress) {
            altAlone_ = key->key() == Qt::Key_Alt && !key->isAutoRepeat();
            if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
                openMenuBarFromKeyboard();
                return true;
            }
        } else if (key->key() == Qt::Key_Alt && altAlone_) {
            altAlone_ = false;
            openMenuBarFromKeyboard();
            return true;
        }
    }
    if (type == QEvent::MouseButtonPress) {
        altAlone_ = false;
        // The frame, the bar and the logo hand the focus on to the list.
        if (watched == picBox_ || watched == listViewport_ || watched == VScroll1_ ||
            watched == picArvel_ || watched == client_)
            giveListFocus();
    } else if ((type == QEvent::Hide && watched->isWidgetType() &&
                static_cast<QWidget *>(watched)->isWindow() &&
                isAncestorOf(static_cast<QWidget *>(watched)->parentWidget())) ||
               (type == QEvent::WindowActivate && watched == this)) {
        // Back from a menu, a popup or one of its windows: the keys go to the list.
        QTimer::singleShot(0, this, &frmForma::giveListFocus);
    }
    return QWidget::eventFilter(watched, event);
}

void frmForma::giveListFocus()
{
    if (ListPicture_->isEnabled())
        ListPicture_->setFocus(Qt::OtherFocusReason);
}

void frmForma::openMenuBarFromKeyboard()
{
    const auto menus = menuBar_->actions();
    if (!menus.isEmpty())
        menuBar_->setActiveAction(menus.first());
}

} // namespace arvel
