#include "window/random_form.h"

#include "ui_random_form.h"

#include "tally/run_tally.h"
#include "window/counts_announcement.h"
#include "window/error_handler.h"
#include "window/random_form_accessible.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDir>
#include <QIcon>

// The icon lives in a static library, whose resources are registered only when asked for, and
// Q_INIT_RESOURCE must be used outside any namespace.
static void registerResources()
{
    Q_INIT_RESOURCE(tavelline);
}

namespace {

// Every size the icon is drawn at, so that title bars, task switchers and screens at any scale
// pick a picture drawn for their size instead of blowing up a small one.
QIcon programIcon()
{
    QIcon icon;
    const QDir pictures(QStringLiteral(":/icons"));
    for (const QString &name : pictures.entryList({QStringLiteral("*.png")}))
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
    m_ui->setupUi(this);
    setWindowIcon(programIcon());
    // The first control of the focus chain has the focus when the window opens.
    m_ui->exitButton->setFocus();
    connect(m_ui->randomButton, &QPushButton::clicked, this, &RandomForm::onRandomButtonClicked);
    connect(m_ui->exitButton, &QPushButton::clicked, this, &RandomForm::onExitButtonClicked);
}

RandomForm::~RandomForm() = default;

std::string RandomForm::iterationsText() const
{
    return m_ui->txtIterations->text().toStdString();
}

void RandomForm::setOnesCaption(const std::string &caption)
{
    m_ui->ones->setText(QString::fromStdString(caption));
}

void RandomForm::setZerosCaption(const std::string &caption)
{
    m_ui->zeros->setText(QString::fromStdString(caption));
}

void RandomForm::onRandomButtonClicked()
{
    runHandler(*this, [this] {
        tally::runTally(*this);
        announceCounts(*this, m_ui->ones->text(), m_ui->zeros->text());
    });
}

void RandomForm::onExitButtonClicked()
{
    QCoreApplication::exit(0);
}
