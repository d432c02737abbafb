// What a screen reader gets from the main window: the station list as a
// list of named rows, and the news of every move of its highlight.
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <functional>

#include "model/catalogue/LoadData.h"
#include "model/catalogue/clsRadio.h"
#include "model/settings/Favourites.h"
#include "model/state/ProgramName.h"
#include "model/state/State.h"
#include "platform/Accessibility.h"
#include "platform/AccessibleList.h"
#include "platform/BrowserControl.h"
#include "platform/MediaPlayer.h"
#include "platform/PersistentSurface.h"
#include "platform/VirtualKey.h"
#include "support/TestProgram.h"
#include "ui/mainwindow/DelIzbrannoe.h"
#include "ui/mainwindow/ListGeometry.h"
#include "ui/mainwindow/frmForma.h"

using namespace Qt::StringLiterals;
using namespace arvel;
using namespace arvel::test;

namespace {

// One piece of news as a reader receives it: what kind, and the name of
// the object it is about (a row's name for a row).
struct News {
    QAccessible::Event type;
    QString name;
    bool operator==(const News &) const = default;
};

QList<News> &heard()
{
    static QList<News> news;
    return news;
}

void record(QAccessibleEvent &event)
{
    if (event.object() != Forma().ListPicture())
        return;
    QAccessibleInterface *about = event.accessibleInterface();
    heard().append({event.type(), about ? about->text(QAccessible::Name) : QString()});
}

QList<News> heardOf(QAccessible::Event type)
{
    QList<News> only;
    for (const News &news : heard())
        if (news.type == type)
            only.append(news);
    return only;
}

QAccessibleInterface *list()
{
    return QAccessible::queryAccessibleInterface(Forma().ListPicture());
}

// The texts row r shows, as a reader must hear them.
QString rowName(int section, int r)
{
    clsRadio &radio = Radio(section);
    QStringList parts{QString::number(r + 1) + u' ' + radio.List(r, 1).trimmed()};
    for (int k = 2; k <= 4; ++k)
        if (!radio.List(r, k).trimmed().isEmpty())
            parts << radio.List(r, k).trimmed();
    return parts.join(u", "_s);
}

void showSection(int section, int current = 0)
{
    CurRadio[static_cast<std::size_t>(section)] = current;
    std::int16_t index = static_cast<std::int16_t>(section);
    Forma().MenuStrana_Click(index);
}

void addFavourites(int count)
{
    for (int i = 0; i < count; ++i) {
        CurStrana = 9;
        SelRadio = i;
        AddIzbrannoe();
    }
}

// Lets the queued news of the list taking the keyboard arrive.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        installAccessibility(programName());
        listenToListNews(record);
    }
    void cleanupTestCase()
    {
        listenToListNews({});
        endProgram();
    }

    void init()
    {
        endProgram();
        resetGlobalState();
        loadSectionsOneToNine();
        LoadData();
        Radio(0).KolRadio = -1;
        CurStrana = 1;
        FormShown = kTrue;
        Forma().show();
        Forma().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&Forma()));
        showSection(9, 0);
        settle();
        heard().clear();
    }

    void programAndWindow()
    {
        QAccessibleInterface *app = QAccessible::queryAccessibleInterface(qApp);
        QCOMPARE(app->text(QAccessible::Name), programName());
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&Forma());
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), Forma().windowTitle());
    }

    // Every object of the window a user can reach is named in Russian; the
    // local page gives its text as the user sees it.
    void everyObjectNamed()
    {
        Forma().picWMP()->show(); // the player box, as after the first play
        QStringList unnamed;
        std::function<void(QAccessibleInterface *, const QString &)> walk =
            [&](QAccessibleInterface *node, const QString &path) {
                const QAccessible::Role role = node->role();
                const QString name = node->text(QAccessible::Name);
                const QString here = path + u'/' + QString::number(int(role));
                const bool cyrillic = std::any_of(name.begin(), name.end(), [](QChar c) {
                    return c.script() == QChar::Script_Cyrillic;
                });
                // A separator says nothing; the title line is empty until a title comes.
                const bool mayBeSilent =
                    role == QAccessible::Separator ||
                    (role == QAccessible::StaticText && node->parent() &&
                     node->parent()->object() == static_cast<QObject *>(Forma().MediaPlayer1()));
                if (!mayBeSilent && role != QAccessible::ListItem && !cyrillic)
                    unnamed << here + u" \""_s + name + u'"';
                if (role == QAccessible::List)
                    return; // its rows are the stations' own names
                for (int i = 0; i < node->childCount(); ++i)
                    walk(node->child(i), here);
            };
        walk(QAccessible::queryAccessibleInterface(&Forma()), QString());
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(u", "_s)));

        QAccessibleInterface *page =
            QAccessible::queryAccessibleInterface(Forma().WebBrowser1()->findChild<QTextEdit *>());
        QVERIFY(page && page->textInterface());
        Forma().WebBrowser1()->Navigate(
            u"<html><body><p>Первый абзац</p><table><tr><td>Ячейка</td></tr></table>"
            u"<p>Строка<br>вторая</p></body></html>"_s);
        QCoreApplication::processEvents();
        page =
            QAccessible::queryAccessibleInterface(Forma().WebBrowser1()->findChild<QTextEdit *>());
        const QString text =
            page->textInterface()->text(0, page->textInterface()->characterCount());
        QVERIFY2(text.contains(u"Первый абзац"_s) && text.contains(u"вторая"_s), qPrintable(text));
        for (const QChar internal : {QChar(0xfdd0), QChar(0xfdd1), QChar(0x2028), QChar(0x2029)})
            QVERIFY2(!text.contains(internal), qPrintable(text));
        QCOMPARE(page->role(), QAccessible::Document);
    }

    // A row per station in order, every one named with what it shows,
    // those scrolled out of the frame too; the highlighted one selected and
    // focused.
    void rowsOfTheList()
    {
        QAccessibleInterface *stations = list();
        QCOMPARE(stations->role(), QAccessible::List);
        QCOMPARE(stations->text(QAccessible::Name), u"США"_s);
        QVERIFY(stations->text(QAccessible::Description).isEmpty());
        QCOMPARE(stations->childCount(), 150);
        for (int r : {0, 1, 13, 14, 41, 149}) {
            QAccessibleInterface *row = stations->child(r);
            QVERIFY(row);
            QCOMPARE(row->role(), QAccessible::ListItem);
            QCOMPARE(row->text(QAccessible::Name), rowName(9, r));
            QCOMPARE(row->parent(), stations);
            QCOMPARE(stations->indexOfChild(row), r);
            QCOMPARE(stations->child(r), row); // the same object each time
            QCOMPARE(row->state().offscreen, r > kLastRowInView);
            QCOMPARE(row->state().selected, r == 0);
            QCOMPARE(row->state().focused, r == 0);
        }
        QVERIFY(stations->child(41)->text(QAccessible::Name).startsWith(u"42 "_s));
        QVERIFY(!stations->child(150));
        QCOMPARE(stations->focusChild(), stations->child(0));
        // The row under a point of the screen.
        const QRect third = stations->child(3)->rect();
        QCOMPARE(third.size(), QSize(kListWidth, kRowBoxBottom + 1));
        QCOMPARE(stations->childAt(third.center().x(), third.center().y()), stations->child(3));
        // Scrolled: other rows are on screen, none moved.
        Forma().VScroll1()->setValue(40);
        QVERIFY(stations->child(0)->state().offscreen);
        QVERIFY(!stations->child(45)->state().offscreen);
        QVERIFY(stations->child(0)->state().selected);
    }

    // Every move of the highlight tells a reader which row is selected and
    // focused now, and that the old one is no longer selected.
    void movesAreAnnounced_data()
    {
        QTest::addColumn<QString>("move");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("row"); // the highlighted row after it
        QTest::newRow("Down") << u"down"_s << 0 << 1;
        QTest::newRow("Page Down") << u"pagedown"_s << 0 << 13;
        QTest::newRow("End") << u"end"_s << 0 << 149;
        QTest::newRow("Up from out of view") << u"up after scroll"_s << 3 << 40;
        QTest::newRow("click") << u"click"_s << 0 << 5;
    }
    void movesAreAnnounced()
    {
        QFETCH(QString, move);
        QFETCH(int, from);
        QFETCH(int, row);
        PersistentSurface *surface = Forma().ListPicture();
        showSection(9, from);
        settle();
        heard().clear();
        if (move == u"down") {
            QTest::keyClick(surface, Qt::Key_Down);
        } else if (move == u"pagedown") {
            QTest::keyClick(surface, Qt::Key_PageDown);
        } else if (move == u"end") {
            QTest::keyClick(surface, Qt::Key_End);
        } else if (move == u"up after scroll") {
            Forma().VScroll1()->setValue(40);
            QVERIFY(heard().isEmpty()); // sliding the list moves no highlight
            QTest::keyClick(surface, Qt::Key_Up);
        } else if (move == u"click") {
            QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(100, kRowPitch * 5 + 8));
        }
        QCOMPARE(SelRadio, row);
        const QList<News> focus = heardOf(QAccessible::Focus);
        QCOMPARE(focus, (QList<News>{{QAccessible::Focus, rowName(9, row)}}));
        QCOMPARE(heardOf(QAccessible::Selection),
                 (QList<News>{{QAccessible::Selection, rowName(9, from)},
                              {QAccessible::Selection, rowName(9, row)}}));
        QVERIFY(!list()->child(from)->state().selected);
        QVERIFY(list()->child(row)->state().focused);
    }

    // A move that does not happen says nothing.
    void noMoveNoNews()
    {
        QTest::keyClick(Forma().ListPicture(), Qt::Key_Home);
        QTest::keyClick(Forma().ListPicture(), Qt::Key_Up);
        QTest::keyClick(Forma().ListPicture(), Qt::Key_A);
        Forma().listWheel(-2);
        QCOMPARE(SelRadio, 0);
        QVERIFY(heard().isEmpty());
    }

    // Another section: the list's name, its rows and its current row change.
    void sectionSwitch()
    {
        QAccessibleInterface *before = list()->child(2);
        const QAccessible::Id beforeId = QAccessible::uniqueId(before);
        showSection(2, 3);
        settle();
        QCOMPARE(list()->text(QAccessible::Name), u"Украина"_s);
        QCOMPARE(list()->childCount(), Radio(2).KolRadio + 1);
        QCOMPARE(list()->child(2)->text(QAccessible::Name), rowName(2, 2));
        // The rows of before are gone, not renamed behind a reader's back.
        QVERIFY(!QAccessible::accessibleInterface(beforeId));
        QVERIFY(!heardOf(QAccessible::NameChanged).isEmpty());
        QCOMPARE(heardOf(QAccessible::Focus).last().name, rowName(2, 3));
        QCOMPARE(heardOf(QAccessible::Selection).last().name, rowName(2, 3));
    }

    // The empty favourites have no rows; their hint is the description.
    void emptyFavourites()
    {
        showSection(0);
        settle();
        QCOMPARE(list()->text(QAccessible::Name), u"Избранное"_s);
        QCOMPARE(list()->childCount(), 0);
        QCOMPARE(list()->text(QAccessible::Description),
                 u"Чтобы добавить радиостанцию в \"Избранное\" или удалить ее, нажмите правую "
                 u"кнопку мыши."_s);
        QVERIFY(!list()->focusChild());
        QVERIFY(heardOf(QAccessible::Focus).isEmpty());
        QVERIFY(!heardOf(QAccessible::DescriptionChanged).isEmpty());
    }

    // Added from the popup: back on the list, a reader hears its row again.
    // Removed: the favourites are rebuilt and the new current row told.
    void favouriteAddedAndRemoved()
    {
        QTest::keyClick(Forma().ListPicture(), Qt::Key_Down);
        heard().clear();
        QTimer::singleShot(50, [] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                menu->setActiveAction(menu->actions().first());
                QTest::keyClick(menu, Qt::Key_Return);
            }
        });
        Forma().pMenuAdd()->exec(Forma().mapToGlobal(QPoint(100, 300)));
        QCOMPARE(List1.count(), 1);
        QTRY_VERIFY(!heardOf(QAccessible::Focus).isEmpty());
        QCOMPARE(heardOf(QAccessible::Focus).last().name, rowName(9, 1));

        addFavourites(3);
        showSection(0, 2);
        settle();
        heard().clear();
        DelIzbrannoe(Forma());
        settle();
        QCOMPARE(list()->childCount(), 3);
        QCOMPARE(heardOf(QAccessible::Focus).last().name, rowName(0, SelRadio));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "test_accessibility.moc"
