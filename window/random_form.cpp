#include "window/random_form.h"

#include "ui_random_form.h"

#include "window/background_run.h"
#include "window/busy_pointer.h"
#include "window/counts_announcement.h"
#include "window/error_handler.h"
#include "window/field_guard.h"
#include "window/form_fonts.h"
#include "window/random_form_accessible.h"

#include "runtime/error.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>
#include <QMetaObject>
#include <QSignalBlocker>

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
    connect(m_ui->randomButton, &QPushButton::clicked, this, &RandomForm::onRandomButtonClicked);
    connect(m_ui->exitButton, &QPushButton::clicked, this, &RandomForm::onExitButtonClicked);
    takePressesInTurn(*m_ui->randomButton, [this] { startRun(); });
    takePressesInTurn(*m_ui->exitButton, &RandomForm::exitProgram);
    m_fieldText = m_ui->txtIterations->text();
    connect(m_ui->txtIterations, &QLineEdit::textChanged, this, &RandomForm::onFieldTextChanged);
    new FieldGuard(*m_ui->txtIterations, [this](qsizetype length) { onTextRefused(length); });
}

RandomForm::~RandomForm() = default;

// A press through the accessibility bus is a click animated by Qt: pressed at once, clicked a
// tenth of a second later. While input waits, none of the window's clicks reaches a button, so
// a press then is the bus's: it takes its place in the order of input at once, and the click
// that ends its animation is left out.
void RandomForm::takePressesInTurn(QPushButton &button, const std::function<void()> &act)
{
    connect(&button, &QPushButton::pressed, this, [this, &button, act] {
        if (m_hold.defer(act))
            m_pressesTaken.insert(&button);
    });
}

bool RandomForm::clickWasTaken(QPushButton &button)
{
    return m_pressesTaken.remove(&button);
}

void RandomForm::onRandomButtonClicked()
{
    if (clickWasTaken(*m_ui->randomButton) || m_hold.defer([this] { startRun(); }))
        return;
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
        m_hold.hold();
    });
}

void RandomForm::onRunFinished()
{
    const std::unique_ptr<Running> finished = std::move(m_running);
    finished->busy.reset();
    // Before the counts or the error's box: the input held during the run goes on after them.
    m_hold.release();
    runHandler(*this, [this, &finished] { showCounts(finished->run.result()); });
}

// Only the accessibility bus changes the field while input waits (the keys and the input
// method's text wait in the hold): the change is undone, and done again at its turn.
void RandomForm::onFieldTextChanged(const QString &text)
{
    if (!m_hold.waiting()) {
        m_fieldText = text;
        return;
    }
    if (m_hold.defer([this, text] { m_ui->txtIterations->setText(text); })) {
        const QSignalBlocker blocker(m_ui->txtIterations);
        m_ui->txtIterations->setText(m_fieldText);
        return;
    }
    m_fieldText = text;
}

void RandomForm::onTextRefused(qsizetype length)
{
    if (m_refusalPending)
        return;
    m_refusalPending = true;
    const auto show = [this, length] {
        runHandler(*this, [length] { throw runtime::Error::tooLong(length, fieldCapacity); });
        m_refusalPending = false;
    };
    // From the event loop: the refusal may come from within the field's own edit, a drop that
    // the dragging program waits on, or a screen reader's call that waits for its answer.
    if (!m_hold.defer(show))
        QMetaObject::invokeMethod(this, show, Qt::QueuedConnection);
}

void RandomForm::showCounts(const RunCaptions &captions)
{
    m_ui->ones->setText(QString::fromStdString(captions.ones));
    m_ui->zeros->setText(QString::fromStdString(captions.zeros));
    announceCounts(*this, m_ui->ones->text(), m_ui->zeros->text());
}

void RandomForm::onExitButtonClicked()
{
    if (clickWasTaken(*m_ui->exitButton) || m_hold.defer(&RandomForm::exitProgram))
        return;
    exitProgram();
}

void RandomForm::exitProgram()
{
    QCoreApplication::exit(0);
}
