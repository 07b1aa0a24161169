#pragma once
// The program's only window: the iterations field, start and exit, and the two result labels.
// It routes the buttons' clicks: start hands the field's text to a run, and writes the counts
// the run gives back.

#include <QWidget>

#include <memory>

namespace Ui {
class RandomForm;
}
namespace runtime {
class Error;
}
struct RunCaptions;
class InputGate;

class RandomForm : public QWidget
{
    Q_OBJECT

public:
    explicit RandomForm(QWidget *parent = nullptr);
    ~RandomForm() override;

private:
    struct Running;

    void onRandomButtonClicked();
    void startRun();
    void onExitButtonClicked();
    void exitProgram();
    // A refusal of the field's: its error is shown in the order of input.
    void onFieldRefused(const runtime::Error &error);
    // The end of a run: its counts go into the two captions, or its error is shown.
    void onRunFinished();
    void showCounts(const RunCaptions &captions);

    std::unique_ptr<Ui::RandomForm> m_ui;
    // Decides for all input whether it takes effect now, waits for a run, or is blocked by a box;
    // a child of the form.
    InputGate *m_gate = nullptr;
    // Last, so that a run still going is stopped, and its thread joined, before anything else
    // of the window goes.
    std::unique_ptr<Running> m_running;
};
