// Prints how wide and high each text's ink is, in the screen's pixels, when Qt draws it whole in
// the font a label or a push button gets by default: the yardstick against which a test measures
// what the program shows of the same text on the same screen, in the same desktop's fonts.
// Usage: text_ink label|button TEXT...   One line "WIDTH HEIGHT" a text.

#include "text_ink.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    if (argc < 3 || (std::strcmp(argv[1], "label") != 0 && std::strcmp(argv[1], "button") != 0)) {
        std::fputs("usage: text_ink label|button TEXT...\n", stderr);
        return 2;
    }
    // The font a widget of the kind gets from the application and its platform theme.
    std::unique_ptr<QWidget> widget;
    if (std::strcmp(argv[1], "label") == 0)
        widget = std::make_unique<QLabel>();
    else
        widget = std::make_unique<QPushButton>();
    for (int i = 2; i < argc; ++i) {
        const QSize ink = wholeTextInk(widget->font(), QString::fromLocal8Bit(argv[i]),
                                       QApplication::primaryScreen()->devicePixelRatio());
        std::printf("%d %d\n", ink.width(), ink.height());
    }
    return 0;
}
