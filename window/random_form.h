#pragma once
// The program's only window: the iterations field, start and exit, and the two result labels.
// It routes the buttons' clicks and is the tally run's view of the controls.

#include "tally/tally_view.h"

#include <QWidget>

#include <memory>

namespace Ui {
class RandomForm;
}

class RandomForm : public QWidget, public tally::TallyView
{
    Q_OBJECT

public:
    explicit RandomForm(QWidget *parent = nullptr);
    ~RandomForm() override;

    [[nodiscard]] std::string iterationsText() const override;
    void setOnesCaption(const std::string &caption) override;
    void setZerosCaption(const std::string &caption) override;

private:
    void onRandomButtonClicked();
    static void onExitButtonClicked();

    std::unique_ptr<Ui::RandomForm> m_ui;
};
