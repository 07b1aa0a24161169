#include "window/startup_messages.h"

#include "runtime/error.h"

#include <QByteArray>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

struct HeldMessage
{
    QtMsgType type;
    QByteArray category;
    QByteArray file;
    int line;
    QByteArray function;
    QString text;
};

std::mutex heldMutex;
QList<HeldMessage> held;
QtMessageHandler previousHandler = nullptr;

QString environment(const char *name)
{
    return qEnvironmentVariable(name);
}

// A name from the environment or the command line, in quotes, with its control and format
// characters escaped as in every message of the program, so that it cannot garble the line.
QString quotedName(const QString &name)
{
    return QString::fromStdString(runtime::quoted(name.toStdString()));
}

// What one of Qt's messages says is missing, in the user's terms; empty for any other message.
QString reasonIn(const QString &message, const QString &fatal)
{
    static const QRegularExpression xDisplay(QStringLiteral("could not connect to display ?(.*)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression waylandDisplay(
        QStringLiteral("Failed to create wl_display \\((.*)\\)"));
    static const QRegularExpression noPlugin(
        QStringLiteral("Could not find the Qt platform plugin \"([^\"]*)\""));
    static const QRegularExpression available(
        QStringLiteral("Available platform plugins are: ([^\\n]*?)\\.?\\s*$"));

    if (const auto match = xDisplay.match(message); match.hasMatch()) {
        const QString name = match.captured(1).trimmed();
        if (!name.isEmpty())
            return QStringLiteral("cannot open the X display %1: no X server answers there, "
                                  "or it refused the connection")
                .arg(quotedName(name));
        if (environment("WAYLAND_DISPLAY").isEmpty())
            return QStringLiteral(
                "no display to show the window on: neither DISPLAY nor WAYLAND_DISPLAY is set");
        return QStringLiteral("no X display to show the window on: DISPLAY is not set");
    }
    if (const auto match = waylandDisplay.match(message); match.hasMatch()) {
        const QString name = environment("WAYLAND_DISPLAY");
        if (name.isEmpty())
            return QStringLiteral("no Wayland display to show the window on: WAYLAND_DISPLAY is "
                                  "not set, and there is no compositor at \"wayland-0\" (%1)")
                .arg(match.captured(1));
        return QStringLiteral("cannot connect to the Wayland display %1: %2")
            .arg(quotedName(name), match.captured(1));
    }
    if (const auto match = noPlugin.match(message); match.hasMatch()) {
        QString reason =
            QStringLiteral("there is no Qt platform %1").arg(quotedName(match.captured(1)));
        if (const auto list = available.match(fatal); list.hasMatch())
            reason += QStringLiteral(" (the platforms there are: %1)").arg(list.captured(1));
        return reason;
    }
    return {};
}

// The one line that ends a start without a window: the reasons Qt's messages give, or else
// Qt's own words without the advice to reinstall, which never helps here.
QString failedStartLine(const QList<HeldMessage> &messages, const QString &fatal)
{
    QStringList reasons;
    for (const HeldMessage &message : messages) {
        const QString reason = reasonIn(message.text, fatal);
        if (!reason.isEmpty() && !reasons.contains(reason))
            reasons.append(reason);
    }
    if (reasons.isEmpty()) {
        QString words = fatal.section(QLatin1Char('\n'), 0, 0).trimmed();
        words.remove(QStringLiteral(" Reinstalling the application may fix this problem."));
        for (const HeldMessage &message : messages)
            if (message.type != QtDebugMsg && message.type != QtInfoMsg)
                words += QStringLiteral(": ") + message.text.simplified();
        reasons.append(words);
    }
    return QStringLiteral("tavelline: ") + reasons.join(QStringLiteral("; "));
}

void holdingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    const std::lock_guard lock(heldMutex);
    if (type != QtFatalMsg) {
        held.append({type, QByteArray(context.category), QByteArray(context.file), context.line,
                     QByteArray(context.function), message});
        return;
    }
    const QByteArray line = failedStartLine(held, message).toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), stderr);
    std::fflush(stderr);
    // No abort and no core file: a missing display is the system's state, not a fault.
    std::_Exit(EXIT_FAILURE);
}

} // namespace

void holdStartupMessages()
{
    previousHandler = qInstallMessageHandler(holdingHandler);
}

void releaseStartupMessages()
{
    QList<HeldMessage> messages;
    {
        const std::lock_guard lock(heldMutex);
        qInstallMessageHandler(previousHandler);
        messages.swap(held);
    }
    // The context as Qt gave it, a name it left out (a null pointer) left out again: Qt's handler
    // prints "category: " before a message whose category is not null, even an empty one.
    const auto given = [](const QByteArray &name) {
        return name.isNull() ? nullptr : name.constData();
    };
    for (const HeldMessage &message : messages) {
        const QMessageLogContext context(given(message.file), message.line, given(message.function),
                                         given(message.category));
        qt_message_output(message.type, context, message.text);
    }
}
