#pragma once
// The letter views' message boxes, with a hook that tests use to answer them.
#include <QString>

#include <functional>

class QWidget;

enum class TZprava
{
    Varovani, // OK only
    Dotaz,    // Yes/No; true for Yes
    Chyba,    // OK only
    Informace // OK only
};

using TZpravaHandler = std::function<bool(TZprava druh, const QString& titulek, const QString& text)>;

// Shows a box with Czech buttons, or asks `handler` when one is set.
bool UkazZpravu(QWidget* parent, const TZpravaHandler& handler, TZprava druh, const QString& titulek,
                const QString& text);
