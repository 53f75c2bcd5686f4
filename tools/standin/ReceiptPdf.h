#pragma once
// The posting receipt of one letter as a PDF of its own making: one A4 page
// with the sender's and the post office's copy, each with the item's data
// and its posting number as bars.
#include "tools/standin/ItemStore.h"

#include <QByteArray>
#include <QDateTime>

namespace standin {

QByteArray ReceiptPdf(const TItem& letter, const QDateTime& issued);

} // namespace standin
