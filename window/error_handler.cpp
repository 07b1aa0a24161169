#include "window/error_handler.h"

#include "runtime/error.h"

#include <QCoreApplication>
#include <QMessageBox>

#include <exception>

namespace {

void showError(QWidget &window, QMessageBox::Icon icon, const QString &message)
{
    QMessageBox box(icon, QStringLiteral("Tavelline"), message, QMessageBox::Ok, &window);
    // The message may echo what the user typed, which must never be read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void showFatalError(QWidget &window, const QString &message)
{
    showError(window, QMessageBox::Critical,
              QStringLiteral("Unexpected error: %1\nTavelline has to close.").arg(message));
    QCoreApplication::exit(1);
}

} // namespace

void runHandler(QWidget &window, const std::function<void()> &handler) noexcept
{
    try {
        handler();
    } catch (const runtime::Error &error) {
        showError(window, QMessageBox::Warning, QString::fromUtf8(error.what()));
    } catch (const std::exception &error) {
        showFatalError(window, QString::fromUtf8(error.what()));
    } catch (...) {
        showFatalError(window, QStringLiteral("an exception of unknown type."));
    }
}
