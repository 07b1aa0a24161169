#pragma once
// A view of the window for tests: a field text to read, and the captions as they were set.

#include "tally/tally_view.h"

#include <string>
#include <utility>

class ScriptedView : public tally::TallyView
{
public:
    explicit ScriptedView(std::string text)
        : m_text(std::move(text))
    {
    }

    [[nodiscard]] std::string iterationsText() const override
    {
        ++reads;
        return m_text;
    }
    void setOnesCaption(const std::string &caption) override { ones = caption; }
    void setZerosCaption(const std::string &caption) override { zeros = caption; }

    std::string ones = "ones";
    std::string zeros = "zeros";
    mutable int reads = 0;

private:
    std::string m_text;
};
