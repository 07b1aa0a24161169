#pragma once
// What a tally run sees of the window: the text of the iterations field, and the two captions it
// writes at the end. The window implements it; tests script it.

#include <string>

namespace tally {

class TallyView
{
public:
    TallyView() = default;
    TallyView(const TallyView &) = delete;
    TallyView &operator=(const TallyView &) = delete;
    virtual ~TallyView() = default;

    [[nodiscard]] virtual std::string iterationsText() const = 0; // UTF-8
    virtual void setOnesCaption(const std::string &caption) = 0;
    virtual void setZerosCaption(const std::string &caption) = 0;

protected:
    TallyView(TallyView &&) = default;
    TallyView &operator=(TallyView &&) = default;
};

} // namespace tally
