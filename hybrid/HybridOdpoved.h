#pragma once
// The answer the server gives to each step of a hybrid mail upload.
#include <QByteArray>
#include <QString>

#include <optional>

namespace kres::hybrid {

struct THybridOdpoved
{
    int hodnota = -1; // 0 accepted, anything else refused
    QString popis;
    QString hash;          // step 1
    QString kodobjednavky; // steps 2 and 3
    bool maKod = false;    // kodobjednavky was present
};

// Reads the children of the document element, whatever their order,
// indentation or extra elements. Empty when the body is not XML or `hodnota`
// is missing or not an integer.
std::optional<THybridOdpoved> CtiOdpoved(const QByteArray& telo);

} // namespace kres::hybrid
