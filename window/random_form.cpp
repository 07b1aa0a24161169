#include "window/random_form.h"

#include "ui_random_form.h"

#include "window/background_run.h"
#include "window/busy_pointer.h"
#include "window/counts_announcement.h"
#include "window/error_handler.h"
#include "window/form_fonts.h"
#include "window/random_form_accessible.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>

#include <algorithm>
#include <cstdlib>
#include <optional>

// The icon lives in a static library, whose resources are registered only when asked for, and
// Q_INIT_RESOURCE must be used outside any namespace.
static void registerResources()
{
    Q_INIT_RESOURCE(tavelline);
}

namespace {

// The side of a picture named tavelline_<side>.png.
int iconSide(const QString &name)
{
    return name.section(QLatin1Char('_'), -1).section(QLatin1Char('.'), 0, 0).toInt();
}

// Every size the icon is drawn at, so that title bars, task switchers and screens at any scale
// pick a picture drawn for their size instead of blowing up a small one. Smallest first: on X11
// Qt stops adding pictures once the window's icon property would pass the server's request size,
// so the largest is the one left out.
QIcon programIcon()
{
    QIcon icon;
    const QDir pictures(QStringLiteral(":/icons"));
    QStringList names = pictures.entryList({QStringLiteral("*.png")});
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return iconSide(a) < iconSide(b); });
    for (const QString &name : names)
        icon.addFile(pictures.filePath(name));
    return icon;
}

} // namespace

RandomForm::RandomForm(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::RandomForm>())
{
    static const bool resourcesRegistered = (registerResources(), true);
    Q_UNUSED(resourcesRegistered);
    // Before the form's first accessible interface, which Qt caches, is asked for.
    static const bool accessibleInstalled =
        (QAccessible::installFactory(&randomFormAccessible), true);
    Q_UNUSED(accessibleInstalled);
    substituteFormFonts();
    m_ui->setupUi(this);
    // The label's whole word, and the field's largest count, whatever fonts the system has.
    fitFontToText(*m_ui->Label2);
    fitFontToText(*m_ui->txtIterations, QStringLiteral("2147483647"));
    // A fixed frame at the client size of the form (in Qt's units, so scaled with the screen):
    // tiling desktops float the window, and none offers to maximise it into an empty area.
    setFixedSize(size());
    setWindowIcon(programIcon());
    // The first control of the focus chain has the focus when the window opens.
    m_ui->exitButton->setFocus();
    connect(m_ui->randomButton, &QPushButton::clicked, this, &RandomForm::onRandomButtonClicked);
    connect(m_ui->exitButton, &QPushButton::clicked, this, &RandomForm::onExitButtonClicked);
}

RandomForm::~RandomForm() = default;

void RandomForm::onRandomButtonClicked()
{
    // A press that comes during a run other than by a click, which waits with the rest of the
    // input (a screen reader's, through the accessibility bus), waits for the run too, rather
    // than starting a second one inside it.
    if (m_running) {
        ++m_startsWaiting;
        return;
    }
    m_running = true;
    runHandler(*this, [this] {
        std::optional<RunCaptions> captions;
        {
            const BusyPointer busy;
            captions = runInBackground(m_ui->txtIterations->text().toStdString());
        }
        if (!captions) {
            // Asked to end during the run (the window closed): the process ends here, while the
            // worker still draws, rather than through the toolkit's teardown. Qt 6.8's Wayland
            // client can hang for good in that teardown when it comes straight after a run: a
            // read it prepared for its event thread is never cancelled once that thread is told
            // to stop. Nothing is left to save: the counts of a cut-short run are never shown.
            std::_Exit(EXIT_SUCCESS);
        }
        showCounts(*captions);
    });
    m_running = false;
    if (m_startsWaiting > 0) {
        --m_startsWaiting;
        QMetaObject::invokeMethod(this, &RandomForm::onRandomButtonClicked, Qt::QueuedConnection);
    }
}

void RandomForm::showCounts(const RunCaptions &captions)
{
    m_ui->ones->setText(QString::fromStdString(captions.ones));
    m_ui->zeros->setText(QString::fromStdString(captions.zeros));
    announceCounts(*this, m_ui->ones->text(), m_ui->zeros->text());
}

void RandomForm::onExitButtonClicked()
{
    QCoreApplication::exit(0);
}
