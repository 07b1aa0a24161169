#include "window/random_form.h"

#include "ui_random_form.h"

#include "window/background_run.h"
#include "window/busy_pointer.h"
#include "window/counts_announcement.h"
#include "window/error_handler.h"
#include "window/field_guard.h"
#include "window/form_fonts.h"
#include "window/input_gate.h"
#include "window/random_form_accessible.h"

#include "runtime/error.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QMetaObject>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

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

// A run going on, and the busy pointer it shows.
struct RandomForm::Running
{
    Running(std::string text, std::function<void()> finished)
        : run(std::move(text), std::move(finished))
    {
    }

    std::optional<BusyPointer> busy{std::in_place};
    BackgroundRun run;
};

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
    // Every text whole, whatever fonts the system has and whatever text size the user chose: the
    // label's word, the field's largest count, the buttons' words, and the widest caption a run
    // can write.
    const QString largestCount = QString::number(std::numeric_limits<std::int32_t>::max());
    new FormFonts(*this, {{m_ui->Label2, m_ui->Label2->text(), {}},
                          {m_ui->txtIterations, {}, largestCount},
                          {m_ui->randomButton, m_ui->randomButton->text(), {}},
                          {m_ui->exitButton, m_ui->exitButton->text(), {}},
                          {m_ui->ones, QStringLiteral("ones "), largestCount},
                          {m_ui->zeros, QStringLiteral("zeros "), largestCount}});
    setWindowIcon(programIcon());
    m_ui->exitButton->setFocus();
    m_gate = new InputGate(*this);
    connect(m_ui->randomButton, &QPushButton::clicked, this, &RandomForm::onRandomButtonClicked);
    connect(m_ui->exitButton, &QPushButton::clicked, this, &RandomForm::onExitButtonClicked);
    new FieldGuard(
        *m_ui->txtIterations, [this](const runtime::Error &error) { onFieldRefused(error); },
        [this](QClipboard::Mode mode) { return m_gate->pastedText(mode); });
}

RandomForm::~RandomForm() = default;

void RandomForm::onRandomButtonClicked()
{
    if (m_gate->admit([this] { startRun(); }))
        startRun();
}

void RandomForm::startRun()
{
    runHandler(*this, [this] {
        try {
            m_running = std::make_unique<Running>(m_ui->txtIterations->text().toStdString(),
                                                  [this] { onRunFinished(); });
        } catch (const std::bad_alloc &) {
            // Nothing has changed yet: the window carries on as it was, as after any error.
            throw runtime::Error::runNotStarted("out of memory");
        }
        m_gate->hold();
    });
}

void RandomForm::onRunFinished()
{
    const std::unique_ptr<Running> finished = std::move(m_running);
    finished->busy.reset();
    // Before the counts or the error's box: the input held during the run goes on after them.
    m_gate->release();
    runHandler(*this, [this, &finished] { showCounts(finished->run.result()); });
}

void RandomForm::onFieldRefused(const runtime::Error &error)
{
    m_gate->report([this, error] { runHandler(*this, [&error] { throw error; }); });
}

void RandomForm::showCounts(const RunCaptions &captions)
{
    m_ui->ones->setText(QString::fromStdString(captions.ones));
    m_ui->zeros->setText(QString::fromStdString(captions.zeros));
    announceCounts(*this, m_ui->ones->text(), m_ui->zeros->text());
}

void RandomForm::onExitButtonClicked()
{
    if (m_gate->admit([this] { exitProgram(); }))
        exitProgram();
}

// At once: the event loop ends after its pass, and no input takes effect meanwhile.
void RandomForm::exitProgram()
{
    m_gate->close();
    QCoreApplication::exit(0);
}
