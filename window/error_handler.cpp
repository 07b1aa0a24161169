#include "window/error_handler.h"

#include "runtime/error.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

constexpr const char *errorBoxProperty = "tavellineErrorBox";

// A message box that can give up its native window and stay a box, and that knows whether its
// answer ends the program.
class ErrorBox : public QMessageBox
{
public:
    using QMessageBox::destroy;
    using QMessageBox::QMessageBox;

    bool endsTheProgram = false;
};

// One box serves every error of a window and lives as long as the window. Qt's AT-SPI bridge
// tells the screen reader that the box has closed only after it has, and the screen reader then
// asks the box about itself for a while: a box destroyed as it closes answers none of that, and
// the bridge warns once for every question. Between errors the box is hidden and has no parent,
// so that it is none of the window's widgets.
ErrorBox &errorBox(QWidget &window)
{
    // The property holds nothing but the box this function made.
    if (auto *box = static_cast<ErrorBox *>(window.property(errorBoxProperty).value<QObject *>()))
        return *box;
    auto *box =
        new ErrorBox(QMessageBox::NoIcon, QStringLiteral("Tavelline"), QString(), QMessageBox::Ok);
    // The message may echo what the user typed, which must never be read as markup.
    box->setTextFormat(Qt::PlainText);
    // A selectable label reports each change of its text as a text event, yet its accessible has
    // no text interface, which the bridge warns about; the message is read by its name anyway.
    box->setTextInteractionFlags(Qt::NoTextInteraction);
    window.setProperty(errorBoxProperty, QVariant::fromValue(static_cast<QObject *>(box)));
    // While it is shown the box is the window's child and goes with it.
    QObject::connect(&window, &QObject::destroyed, &window,
                     [kept = QPointer<ErrorBox>(box)] { delete kept.data(); });
    // Answered, its native window goes, so that the screen reader finds the application with its
    // one window again, as it was before the error.
    QObject::connect(box, &QDialog::finished, box, [box] {
        box->destroy();
        box->setParent(nullptr, box->windowFlags());
        if (box->endsTheProgram)
            QCoreApplication::exit(1);
    });
    return *box;
}

// Over the window and modal to it, as a box of its own would be, without an event loop of its
// own: the window's input gate holds what comes for the window until the box is answered.
void showError(QWidget &window, QMessageBox::Icon icon, const QString &message,
               bool endsTheProgram = false)
{
    ErrorBox &box = errorBox(window);
    box.setParent(&window, box.windowFlags());
    box.setIcon(icon);
    box.setText(message);
    box.endsTheProgram = endsTheProgram;
    box.setWindowModality(Qt::WindowModal);
    box.show();
    // The keys that come from now on are the box's: its button has them at once, rather than
    // once the desktop has activated the box.
    if (QAbstractButton *ok = box.button(QMessageBox::Ok))
        ok->setFocus(Qt::OtherFocusReason);
}

// The last word when not even a message box can be made (no memory, no resources left): one
// line on standard error, written without allocating, and the process ends with status 1 at
// once, since nothing of the toolkit can be relied on to tear down.
[[noreturn]] void endWithoutBox(const char *message, const char *boxFailure) noexcept
{
    std::fputs("tavelline: Unexpected error: ", stderr);
    std::fputs(message, stderr);
    std::fputs(" (the message box could not be shown: ", stderr);
    std::fputs(boxFailure, stderr);
    std::fputs("). Tavelline has to close.\n", stderr);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

void showFatalError(QWidget &window, const char *message) noexcept
{
    try {
        showError(window, QMessageBox::Critical,
                  QStringLiteral("Unexpected error: %1\nTavelline has to close.")
                      .arg(QString::fromUtf8(message)),
                  true);
    } catch (const std::exception &boxError) {
        endWithoutBox(message, boxError.what());
    } catch (...) {
        endWithoutBox(message, "an exception of unknown type");
    }
}

} // namespace

void runHandler(QWidget &window, const std::function<void()> &handler) noexcept
{
    try {
        handler();
    } catch (const runtime::Error &error) {
        // A box that cannot be shown leaves the error unreported: that is fatal.
        try {
            showError(window, QMessageBox::Warning, QString::fromUtf8(error.what()));
        } catch (...) {
            showFatalError(window, error.what());
        }
    } catch (const std::exception &error) {
        showFatalError(window, error.what());
    } catch (...) {
        showFatalError(window, "an exception of unknown type.");
    }
}
