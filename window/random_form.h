#pragma once
// The program's only window: the iterations field, start and exit, and the two result labels.
// It routes the buttons' clicks: start hands the field's text to a run, and writes the counts
// the run gives back.

#include <QWidget>

#include <memory>

namespace Ui {
class RandomForm;
}
struct RunCaptions;

class RandomForm : public QWidget
{
    Q_OBJECT

public:
    explicit RandomForm(QWidget *parent = nullptr);
    ~RandomForm() override;

private:
    void onRandomButtonClicked();
    static void onExitButtonClicked();
    // The end of a completed run: its counts go into the two captions.
    void showCounts(const RunCaptions &captions);

    std::unique_ptr<Ui::RandomForm> m_ui;
    bool m_running = false;
    int m_startsWaiting = 0;
};
