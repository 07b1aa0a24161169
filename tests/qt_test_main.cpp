// Runs GoogleTest inside a QApplication on the offscreen platform, so that window tests need
// no display and can run the event loop; TAVELLINE_TEST_PLATFORM names another (xcb, wayland)
// for a test run on a real display.

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", qgetenv("TAVELLINE_TEST_PLATFORM").isEmpty()
                                   ? QByteArray("offscreen")
                                   : qgetenv("TAVELLINE_TEST_PLATFORM"));
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
