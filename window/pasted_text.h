#pragma once
// What a paste gives the field: the text of the clipboard or of the primary selection. A paste
// that waits in the input hold takes the text as it was when the paste came, as a drop keeps its
// data, however the clipboard changes meanwhile or whether the program that owned it is gone.

#include <QClipboard>
#include <QString>

#include <array>
#include <optional>

class QEvent;

// A pasted text, kept whole up to the field's capacity; a longer one keeps only its length, which
// is all its refusal needs, so that a held paste of a huge text holds no memory for it.
struct PastedText
{
    QString text;
    qsizetype length = 0;

    [[nodiscard]] bool fits() const { return text.size() == length; }
    // The system's text of the mode, now.
    [[nodiscard]] static PastedText read(QClipboard::Mode mode);
};

// The texts that an input, held now, may paste at its turn: the clipboard's for a paste key and
// for what opens the context menu, the primary selection's for a middle click.
class HeldPastes
{
public:
    [[nodiscard]] static HeldPastes readFor(const QEvent &input);

private:
    friend class ReplayedPastes;
    std::array<std::optional<PastedText>, 2> m_texts;
};

// While one lives, a paste takes the texts held with the input that goes on now.
class ReplayedPastes
{
public:
    explicit ReplayedPastes(const HeldPastes &pastes);
    ReplayedPastes(const ReplayedPastes &) = delete;
    ReplayedPastes &operator=(const ReplayedPastes &) = delete;
    ~ReplayedPastes();

    // The text of the mode held with the input that goes on now, if any.
    [[nodiscard]] static std::optional<PastedText> held(QClipboard::Mode mode);

private:
    const HeldPastes *m_outer;
};

// What a paste of the mode takes now: the held text while held input goes on, else the system's.
[[nodiscard]] PastedText pastedText(QClipboard::Mode mode);
