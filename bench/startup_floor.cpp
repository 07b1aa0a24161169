// The floor of Tavelline's start-up: a window with the same controls, fonts, geometry and icon,
// built in code, and nothing else (no form, no handlers, no tally). What Tavelline takes beyond
// this to show its window is what its own code costs.

#include <QApplication>
#include <QDirIterator>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavelline"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tavelline.Tavelline"));

    QWidget window;
    window.resize(367, 246);
    window.setWindowTitle(QStringLiteral("Tavelline"));
    // Every picture of the program's icon resource, so that the floor follows the form's icon
    // set as it grows; without one the comparison would be unfair, so it is an error.
    QIcon icon;
    QDirIterator pictures(QStringLiteral(":/icons"), QDir::Files, QDirIterator::Subdirectories);
    while (pictures.hasNext())
        icon.addFile(pictures.next());
    if (icon.isNull()) {
        std::fputs("startup_floor: the resource holds no icon under :/icons\n", stderr);
        return 1;
    }
    window.setWindowIcon(icon);

    QFont labelFont(QStringLiteral("Arial"), 12);
    labelFont.setBold(true);
    auto *label = new QLabel(QStringLiteral("Iterations"), &window);
    label->setGeometry(144, 8, 81, 17);
    label->setFont(labelFont);

    // The same face for the field as the form maps "MS Sans Serif" to, so that both load one font.
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"),
                              QStringLiteral("Nimbus Sans Narrow"));
    auto *field = new QLineEdit(QStringLiteral("100000"), &window);
    field->setGeometry(232, 8, 129, 41);
    field->setFont(QFont(QStringLiteral("MS Sans Serif"), 18));
    field->setAlignment(Qt::AlignCenter);
    label->setBuddy(field);

    auto *start = new QPushButton(QStringLiteral("start"), &window);
    start->setGeometry(32, 40, 81, 41);
    auto *exit = new QPushButton(QStringLiteral("exit"), &window);
    exit->setGeometry(32, 104, 81, 41);
    auto *ones = new QLabel(QStringLiteral("ones"), &window);
    ones->setGeometry(64, 176, 137, 25);
    auto *zeros = new QLabel(QStringLiteral("zeros"), &window);
    zeros->setGeometry(64, 216, 153, 25);
    for (QLabel *each : {label, ones, zeros})
        each->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    exit->setFocus();

    window.show();
    return QApplication::exec();
}
