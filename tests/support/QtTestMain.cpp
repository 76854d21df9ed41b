// Main of the user-interface test programs: a headless QApplication with DejaVu Sans registered and made
// the application font, so text metrics are the same on every machine.
#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const char* fontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const int id = QFontDatabase::addApplicationFont(QString::fromUtf8(fontPath));
    if (id < 0) {
        std::fprintf(stderr, "Cannot register the test font \"%s\" (install fonts-dejavu-core)\n", fontPath);
        return EXIT_FAILURE;
    }
    QApplication::setFont(QFont(QFontDatabase::applicationFontFamilies(id).value(0)));
    return RUN_ALL_TESTS();
}
