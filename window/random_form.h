#pragma once
// The program's only window: the iterations field, start and exit, and the two result labels.
// It routes the buttons' clicks: start hands the field's text to a run, and writes the counts
// the run gives back.

#include "window/input_hold.h"

#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class RandomForm;
}
struct RunCaptions;
class QPushButton;

class RandomForm : public QWidget
{
    Q_OBJECT

public:
    explicit RandomForm(QWidget *parent = nullptr);
    ~RandomForm() override;

private:
    struct Running;

    void takePressesInTurn(QPushButton &button, const std::function<void()> &act);
    bool clickWasTaken(QPushButton &button);
    void onRandomButtonClicked();
    void startRun();
    void onExitButtonClicked();
    static void exitProgram();
    void onFieldTextChanged(const QString &text);
    // A text the field cannot take whole: the error says so, in the order of input.
    void onTextRefused(qsizetype length);
    // The end of a run: its counts go into the two captions, or its error is shown.
    void onRunFinished();
    void showCounts(const RunCaptions &captions);

    std::unique_ptr<Ui::RandomForm> m_ui;
    // The user's input while a run goes on, which takes effect after it, in the order it came.
    InputHold m_hold{*this};
    // The buttons whose bus press already waits in the hold, their click still to come.
    QSet<QPushButton *> m_pressesTaken;
    // The field's text as the user last left it.
    QString m_fieldText;
    // A refusal's box is on its way or shown: the refusals meanwhile have nothing to add to it.
    bool m_refusalPending = false;
    // Last, so that a run still going is stopped, and its thread joined, before anything else
    // of the window goes.
    std::unique_ptr<Running> m_running;
};
