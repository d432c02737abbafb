// The media library as the program loads it: by name, on demand, every call
// found or none taken.
#include <QTest>

#include <cstring>

#include "playback/MpvLibrary.h"

using namespace arvel;

class TestMpvLibrary : public QObject {
    Q_OBJECT

private slots:
    void theBuildsLibraryLoadsWithEveryCall()
    {
        // Only the first ten characters are compared, which is exactly "libmpv.so.", so the
        // version number behind them is free to change.
        QVERIFY(std::strncmp(mpvLibraryName(), "libmpv.so.", 10) == 0);
        const std::optional<MpvApi> api = loadMpvApi(mpvLibraryName());
        QVERIFY(api);
        mpv_handle *handle = api->create();
        QVERIFY(handle);
        // Set before initialize, so the core starts without video. The mpv calls return 0 on
        // success.
        QCOMPARE(api->setOptionString(handle, "vid", "no"), 0);
        QCOMPARE(api->initialize(handle), 0);
        api->terminateDestroy(handle);
        QVERIFY(mpvApi());
    }

    void aMissingOrForeignLibraryGivesNothing_data()
    {
        QTest::addColumn<QByteArray>("library");
        QTest::newRow("not installed") << QByteArray("libarvel-no-such-library.so.1");
        // This one does open but has no mpv calls, so the row reaches the lookup of the functions,
        // which the missing file never does.
        QTest::newRow("another library") << QByteArray("libc.so.6");
    }
    void aMissingOrForeignLibraryGivesNothing()
    {
        QFETCH(QByteArray, library);
        QVERIFY(!loadMpvApi(library.constData()));
    }
};

QTEST_GUILESS_MAIN(TestMpvLibrary)
#include "test_mpvlibrary.moc"
